#pragma once

namespace engine {
class Engine;
}

// Makes the widgets' component types known to scene data.
void RegisterWidgetTypes(engine::Engine& engine);
