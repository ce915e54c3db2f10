#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/TypeBuilder.h"
#include "platform/ui/Text.h"

#include <sstream>
#include <string>
#include <type_traits>

// The app's trace and error sink: silent static Log and LogError for the framework, and an
// on-screen panel (from a template) whose label collects plain, yellow and red lines while
// debug mode is on.
class DebugManager : public engine::ComponentOf<DebugManager> {
public:
    static constexpr std::string_view kTypeName = "DebugManager";
    static void Describe(engine::TypeBuilder<DebugManager>& t) {
        t.Field("debugPrefab", &DebugManager::debugPrefab);
        t.Method("Active", &DebugManager::Active);
        t.Method("Clean", &DebugManager::Clean);
    }

    // The panel template: a resource name; empty for none.
    std::string debugPrefab;

    void Init();
    void Active(bool active) { debugModeOn_ = active; }
    void Clean();
    bool DebugModeOn() const { return debugModeOn_; }
    engine::SceneObject* DebugPanel() const { return debugPanel_.Get(); }
    ui::Text* DebugText() const { return debugText_.Get(); }

    template <class V> void LogInterface(const V& value) { Append(ToText(value) + "\n"); }
    template <class V> void LogWarningInterface(const V& value) {
        Append("<color=#ffff00ff>" + ToText(value) + "</color>\n");
    }
    template <class V> void LogErrorInterface(const V& value) {
        engine::Console::Error(ToText(value));
        Append("<color=#ff0000ff>" + ToText(value) + "</color>\n");
    }

    // Accept anything and produce nothing: the shipped build's framework traces.
    template <class V> static void Log(const V&) {}
    template <class V> static void LogError(const V&) {}

    // "(x, y, z)" and "(x, y, z, w)", each number in the general format of at most seven
    // significant digits with the decimal separator of the current locale.
    static std::string LogVector(const engine::Vector3& v);
    static std::string LogVector(const engine::Quaternion& q);

    template <class V> static std::string ToText(const V& value) {
        if constexpr (std::is_same_v<V, bool>) {
            return value ? "True" : "False";
        } else if constexpr (std::is_convertible_v<const V&, std::string>) {
            return std::string(value);
        } else if constexpr (std::is_floating_point_v<V>) {
            return FormatNumber(static_cast<double>(value));
        } else {
            std::ostringstream out;
            out << value;
            return out.str();
        }
    }

private:
    static std::string FormatNumber(double value);
    void Append(const std::string& line);

    base::Ref<engine::SceneObject> debugPanel_;
    base::Ref<ui::Text> debugText_;
    bool debugModeOn_ = false;
};
