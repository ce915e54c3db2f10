/*
 * Makes the debug panel from its template, collects text in its label and formats numbers for
 * display. Init fills the references to panel and label; Append and Clean test the label on each
 * call, so both do nothing without one.
 */
#include "core/DebugManager.h"

#include "platform/engine/Engine.h"

#include <cstdio>
#include <locale>

// A missing or failed template forces debug mode off. Success leaves the mode as it was: only
// Active turns it on.
void DebugManager::Init() {
    debugPanel_.Reset();
    debugText_.Reset();
    if (debugPrefab.empty()) {
        debugModeOn_ = false;
        return;
    }
    auto panel = GetEngine().Instantiate(debugPrefab);
    if (!panel.Ok()) {
        debugModeOn_ = false;
        return;
    }
    debugPanel_ = base::Ref<engine::SceneObject>(panel.Value());
    debugText_ = base::Ref<ui::Text>(panel.Value()->GetComponentInChildren<ui::Text>(false));
}

void DebugManager::Clean() {
    if (ui::Text* label = debugText_.Get()) {
        label->SetText("");
    }
}

void DebugManager::Append(const std::string& line) {
    if (!debugModeOn_) {
        return;
    }
    if (ui::Text* label = debugText_.Get()) {
        label->SetText(label->GetText() + line);
    }
}

std::string DebugManager::FormatNumber(double value) {
    char text[64];
    // Seven significant digits make 1234567.8 print as 1234568. The loop below then swaps the
    // point, so 1.5 reads 1,5 under a locale with a decimal comma.
    std::snprintf(text, sizeof text, "%.7g", value);
    std::string out(text);
    const char point = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    for (char& c : out) {
        if (c == '.') {
            c = point;
        }
    }
    return out;
}

std::string DebugManager::LogVector(const engine::Vector3& v) {
    return "(" + FormatNumber(v.x) + ", " + FormatNumber(v.y) + ", " + FormatNumber(v.z) + ")";
}

std::string DebugManager::LogVector(const engine::Quaternion& q) {
    return "(" + FormatNumber(q.x) + ", " + FormatNumber(q.y) + ", " + FormatNumber(q.z) + ", " +
           FormatNumber(q.w) + ")";
}
