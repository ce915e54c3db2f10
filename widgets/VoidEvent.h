#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/FieldCodec.h"

// An event without arguments, as a type of its own so that scene data and code can name it.
class VoidEvent : public engine::Event<> {};

// Scene data binds its listeners as it binds those of any event without arguments.
template <> struct engine::FieldCodec<VoidEvent> : engine::FieldCodec<engine::Event<>> {};
