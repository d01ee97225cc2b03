#pragma once

#include <string_view>

// The texts both windows show beyond the run state's and the probe's.
namespace common::texts {

inline constexpr std::string_view mainTitle = "Norvane";
inline constexpr std::string_view aboutTitle = "About Norvane";
inline constexpr std::string_view helpTitle = "VORN Instructions";
inline constexpr std::string_view aboutMenuItem = "&About Norvane...";

// Paragraphs separated by two line feeds, as the text boxes show them.
extern const std::string_view termsOfUse;
extern const std::string_view instructions;

} // namespace common::texts
