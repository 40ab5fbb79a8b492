#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumiset {

// The Windows ANSI code pages that package texts are stored in, by their
// Windows numbers: every language of the installer writes in one of them.
enum class CodePage : uint16_t { kWindows1252 = 1252, kWindows1251 = 1251 };

std::string_view CodePageName(CodePage code_page);
// The code page of a Windows code page number; nullopt for any other.
std::optional<CodePage> CodePageNumbered(uint32_t number);
// The code page a language's texts are written in: Windows-1251 for
// Russian, Windows-1252 for the others (and for values no language has).
CodePage LanguageCodePage(int32_t language);

// Every byte decodes: bytes the code page leaves undefined stand for the C1
// control character of the same value, as Windows maps them, so any stored
// text survives a trip to UTF-8 and back.
char32_t DecodeAnsiByte(uint8_t byte, CodePage code_page);
std::optional<uint8_t> EncodeAnsiChar(char32_t c, CodePage code_page);

// Stored ANSI bytes as UTF-8.
std::string DecodeAnsi(std::string_view bytes, CodePage code_page);

bool IsCyrillic(char32_t c);

}  // namespace lumiset
