/*
 * Names the four request methods and gives each one's HTTP token, with "GET" as the answer for a
 * value outside the list.
 */
#pragma once

#include <string_view>

namespace net {

enum class HttpMethod { Get, Head, Put, Post };

constexpr std::string_view ToString(HttpMethod method) {
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Head:
        return "HEAD";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Post:
        return "POST";
    }
    return "GET";
}

} // namespace net
