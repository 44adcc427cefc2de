/*
 * Turns the installer's property arguments into key changes for section "Servidor" and writes them
 * into the settings file's bytes. ApplySettingChanges finds the encoding, decodes the whole file
 * to UTF-8 and splits it into lines that keep their exact text. It then lets Apply edit that line
 * list once per change, in the order given, and joins and encodes the lines again. Lines that
 * Apply does not replace, insert or erase keep their decoded text and their own line breaks.
 */
#include "PackageSettings.h"

#include "TextCase.h"

#include <algorithm>
#include <array>

namespace {
// Only this section is read or edited, and header names match it without regard to case.
constexpr std::string_view Section = "Servidor";

struct TProperty {
  std::string_view Name, Key;
};
// Maps each installer property name, matched exactly, to the key written in the file. A property
// not listed here makes the whole call refused.
constexpr std::array<TProperty, 7> Properties{{{"URL", "url"},
                                               {"LOCALEXE", "Local Exe"},
                                               {"PUBLICKEY", "Chave Publica"},
                                               {"CHECAGEM", "Checagem"},
                                               {"PAINEL", "Painel"},
                                               {"INSTALLATIONNAME", "Nome Instalacao"},
                                               {"CENTRALFAILURE", "Falha Central"}}};

// Strips spaces and tabs at both ends, so "  a b\t" gives "a b". An all-blank text becomes empty.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

enum class TEncoding { Utf16, Utf8WithMark, Utf8, Western };

// An empty file counts as UTF-16, so a new file is written in UTF-16. Without a byte-order mark
// the text counts as UTF-8 only if all of it validates, and one stray byte makes the whole file
// Western.
TEncoding EncodingOf(std::string_view file) {
  if (file.empty() || file.substr(0, 2) == "\xFF\xFE")
    return TEncoding::Utf16;
  if (file.substr(0, 3) == "\xEF\xBB\xBF")
    return TEncoding::Utf8WithMark;
  return platform::ValidUtf8Length(file) == file.size() ? TEncoding::Utf8 : TEncoding::Western;
}

// The text as the profile reader sees it: each line UTF-8 where it is, else the Western code page.
std::string Decoded(std::string_view file, TEncoding encoding) {
  switch (encoding) {
  case TEncoding::Utf16:
    return platform::Utf16LeToUtf8(file.substr(file.empty() ? 0 : 2));
  case TEncoding::Utf8WithMark:
    return std::string(file.substr(3));
  case TEncoding::Utf8:
    return std::string(file);
  case TEncoding::Western:
    break;
  }
  // Western files are converted line by line. A line that already validates as UTF-8 is kept as it
  // is, and only the other lines go through the code page.
  std::string text;
  while (!file.empty()) {
    const auto end = file.find('\n');
    const std::string_view line = file.substr(0, end == file.npos ? end : end + 1);
    text += platform::ValidUtf8Length(line) == line.size() ? std::string(line)
                                                           : platform::Cp1252ToUtf8(line);
    file.remove_prefix(line.size());
  }
  return text;
}

// A Western file goes back to the code page when the conversion succeeds. When it gives nothing,
// control reaches the switch's default and the file becomes UTF-16 with its mark, the same branch
// a UTF-16 file takes.
std::string Encoded(const std::string& text, TEncoding encoding) {
  if (encoding == TEncoding::Western)
    if (auto western = platform::Utf8ToCp1252(text))
      return *western;
  switch (encoding) {
  case TEncoding::Utf8WithMark:
    return "\xEF\xBB\xBF" + text;
  case TEncoding::Utf8:
    return text;
  default:
    return "\xFF\xFE" + platform::Utf8ToUtf16Le(text);
  }
}

// Each line keeps its full original text so unchanged lines rejoin exactly. Header and Name are
// parsed from the text without its break and outer blanks.
struct TLine {
  std::string Text; // with its line break
  bool Header = false;
  std::string Name; // the section's, for a header; the key's, for a key line
};

std::vector<TLine> Lines(std::string_view text) {
  std::vector<TLine> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    TLine line{std::string(text.substr(0, end == text.npos ? end : end + 1)), false, {}};
    text.remove_prefix(line.Text.size());
    const std::string_view body =
        Trim(std::string_view(line.Text).substr(0, line.Text.find_last_not_of("\r\n") + 1));
    if (!body.empty() && body.front() == '[') {
      line.Header = true;
      // The name lies between '[' and the first ']', or runs to the end when there is no ']'. For
      // example, "[ Servidor ]" gives "Servidor".
      line.Name =
          Trim(body.substr(1, body.find(']') == body.npos ? body.npos : body.find(']') - 1));
    } else if (const auto equals = body.find('='); equals != body.npos) {
      // A key line's name is the trimmed text before its first '=', so " url = x" gives "url". A
      // line without '=' keeps an empty name and never matches.
      line.Name = Trim(body.substr(0, equals));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool IsBlank(const TLine& line) {
  return Trim(std::string_view(line.Text).substr(0, line.Text.find_last_not_of("\r\n") + 1))
      .empty();
}

// Removal erases every matching key line in every section named Servidor. Setting rewrites only
// the first match in the first such section. With no match, the entry goes after that section's
// last non-blank line, or a new section is appended at the end.
void Apply(std::vector<TLine>& lines, const TSettingChange& change, const std::string& newLine) {
  bool inSection = false, inFirst = false, seen = false, done = false;
  std::optional<std::size_t> insertAt; // after the first such section's last line that is not blank
  for (std::size_t i = 0; i < lines.size();) {
    TLine& line = lines[i];
    if (line.Header) {
      inSection = platform::SameTextIgnoringCase(line.Name, Section);
      // inFirst holds only inside the first Servidor section. A later repeat of the section sets
      // inSection but not inFirst.
      inFirst = inSection && !seen;
      seen = seen || inSection;
      if (inFirst)
        insertAt = i + 1;
      ++i;
      continue;
    }
    if (inSection && !line.Name.empty() && platform::SameTextIgnoringCase(line.Name, change.Key)) {
      if (!change.Value) { // wherever the section repeats, or a reader finds the next one
        lines.erase(lines.begin() + std::ptrdiff_t(i));
        // i stays put because erase moves the next line into slot i.
        continue;
      }
      // Windows reads the first section of a name alone; the key keeps its spelling there.
      if (inFirst && !done) {
        const std::string& text = line.Text;
        // Keeps the text up to and including '=' and the original break, and drops the old value
        // and any blanks after '='. For example, "url = old\r\n" with the value "new" becomes "url
        // =new\r\n".
        line.Text = text.substr(0, text.find('=') + 1) + *change.Value +
                    text.substr(text.find_last_not_of("\r\n") + 1);
        done = true;
      }
    }
    // Blank lines don't move insertAt. With "[Servidor]", "url=a", "", "[Outro]", a new key goes
    // at index 2, right after "url=a" and before the blank line.
    if (inFirst && !IsBlank(line))
      insertAt = i + 1;
    ++i;
  }
  if (done || !change.Value)
    return;
  const std::string entry = change.Key + "=" + *change.Value + newLine;
  if (insertAt) {
    lines.insert(lines.begin() + std::ptrdiff_t(*insertAt), TLine{entry, false, {}});
    return;
  }
  // A last line without a break gets one, so the new header starts on its own line.
  if (!lines.empty() && lines.back().Text.back() != '\n')
    lines.back().Text += newLine;
  lines.push_back({"[" + std::string(Section) + "]" + newLine, true, std::string(Section)});
  lines.push_back({entry, false, {}});
}
} // namespace

std::optional<TPackageSettings> ParsePackageSettings(const std::vector<std::string>& arguments) {
  TPackageSettings settings;
  for (const std::string& argument : arguments) {
    const auto equals = argument.find('=');
    if (equals == std::string::npos || argument.back() != '|' ||
        argument.find_first_of("\r\n") != std::string::npos)
      return std::nullopt;
    const std::string_view name = std::string_view(argument).substr(0, equals);
    const std::string_view given =
        std::string_view(argument).substr(equals + 1, argument.size() - equals - 2);
    if (name == "PREVIOUS") {
      settings.PreviousFolder = Trim(given);
      continue;
    }
    const auto property = std::find_if(Properties.begin(), Properties.end(),
                                       [&](const TProperty& p) { return p.Name == name; });
    if (property == Properties.end())
      return std::nullopt;
    // An empty value such as "CHECAGEM=|" is skipped. A value of blanks only, such as "PAINEL= |",
    // trims to empty and becomes a change with no value, which removes the key.
    if (given.empty())
      continue; // not given: the file keeps what it says
    const std::string_view value = Trim(given);
    settings.Changes.push_back(
        {std::string(property->Key),
         value.empty() ? std::nullopt : std::optional<std::string>(std::string(value))});
  }
  return settings;
}

std::string ApplySettingChanges(std::string_view file, const std::vector<TSettingChange>& changes) {
  const TEncoding encoding = EncodingOf(file);
  const std::string text = Decoded(file, encoding);
  // Uses CRLF when the text has no line feed at all (a new or one-line file) or already holds any
  // CRLF. Only a file whose lines end in LF alone gets "\n".
  const std::string newLine =
      text.find('\n') == std::string::npos || text.find("\r\n") != std::string::npos ? "\r\n"
                                                                                     : "\n";
  std::vector<TLine> lines = Lines(text);
  // Changes apply in argument order, each one working on the list the previous one left.
  for (const TSettingChange& change : changes)
    Apply(lines, change, newLine);
  std::string result;
  for (const TLine& line : lines)
    result += line.Text;
  return Encoded(result, encoding);
}
