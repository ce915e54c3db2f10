#pragma once

// The record types of the server's answers live with the server clients; screens and models
// reach them here too.
#include "server/DatabaseModel.h"
