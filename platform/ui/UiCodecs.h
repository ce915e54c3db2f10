/*
 * Reads vectors and colours out of JSON scene data, throwing SceneError on a value of the wrong
 * form before the output is written.
 */
#pragma once

#include "platform/engine/FieldCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Vec2.h"

#include <nlohmann/json.hpp>
#include <string>

// Scene data writes a vector as [x, y] and a colour as "#rrggbb" or "#rrggbbaa".
template <> struct engine::FieldCodec<ui::Vec2> {
    static void Read(const nlohmann::json& j, ui::Vec2& out, LoadContext&) {
        // The size is tested before the elements, because indexing a const JSON array does no
        // bounds check.
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
            throw SceneError("expected [x, y]");
        }
        out = {j[0].get<float>(), j[1].get<float>()};
    }
};

template <> struct engine::FieldCodec<ui::Color> {
    static void Read(const nlohmann::json& j, ui::Color& out, LoadContext&) {
        if (!j.is_string()) {
            throw SceneError("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        }
        // A string can still fail to parse; the error then quotes it.
        const auto color = ui::Color::Parse(j.get<std::string>());
        if (!color) {
            throw SceneError("'" + j.get<std::string>() + "' is not a colour \"#rrggbb[aa]\"");
        }
        out = *color;
    }
};
