#pragma once

#include <cstdint>
#include <string_view>

// The direction of a swipe on a ButtonSlider.
enum class Swipe : std::int32_t { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

// The direction's name, as the console line of a swipe shows it.
constexpr std::string_view SwipeName(Swipe swipe) {
    switch (swipe) {
    case Swipe::Up:
        return "Up";
    case Swipe::Down:
        return "Down";
    case Swipe::Left:
        return "Left";
    case Swipe::Right:
        return "Right";
    case Swipe::None:
        break;
    }
    return "None";
}
