#pragma once
// The web addresses the program opens, in one place.

namespace mdv::program {

inline constexpr const char* kWebSite = "https://www.mendrova.example/";
// The latest-versions news feed; "?language=" and the language follow.
inline constexpr const char* kVersionsFeed = "https://www.mendrova.example/latest-versions-feed/";
inline constexpr const char* kSupportPage = "https://www.mendrova.example/support/";

}  // namespace mdv::program
