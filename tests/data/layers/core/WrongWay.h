#pragma once

#include "ar/AR.h"
#include "core/Fine.h"
