/*
 * Builds and reads the single lines exchanged with the update service. A request is one of three
 * words, with an escaped module name after MODULE. Fields escape only '%', CR, LF and tab, so no
 * field can end a line or be split on a tab.
 */
#include "ServiceProtocol.h"

#include "Errors.h"

std::string FormatServiceRequest(const TServiceRequest& request) {
  switch (request.Kind) {
  case TServiceRequestKind::Module:
    return "MODULE " + EscapeServiceField(request.Module) + "\n";
  case TServiceRequestKind::Shared:
    return "SHARED\n";
  case TServiceRequestKind::Support:
    return "SUPPORT\n";
  }
  // Reached only for a value outside the three kinds; the caller then sends an empty string.
  return {};
}

TServiceRequest ParseServiceRequest(std::string_view line) {
  if (line.size() > MaxServiceRequestBytes)
    throw platform::EError("a request longer than " + std::to_string(MaxServiceRequestBytes) +
                           " bytes");
  if (line == "SHARED")
    return {TServiceRequestKind::Shared};
  if (line == "SUPPORT")
    return {TServiceRequestKind::Support};
  // "MODULE " with nothing after it is rejected as not a request, so a module request always names
  // something.
  if (line.starts_with("MODULE ") && line.size() > 7)
    return {TServiceRequestKind::Module, UnescapeServiceField(line.substr(7))};
  throw platform::EError("not a request");
}

std::string EscapeServiceField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\t')
      out += "%09";
    else
      out += c;
  }
  return out;
}

std::string UnescapeServiceField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // substr shortens near the end, so a lone "%" or "%0" at the tail fails all four tests and is
    // copied as is.
    const std::string_view code = text.substr(i, 3);
    // Only the four codes Escape produces are decoded: "%41" stays the three characters "%41", and
    // "a%25b" becomes "a%b".
    if (code == "%25" || code == "%0D" || code == "%0A" || code == "%09") {
      out += code == "%25" ? '%' : code == "%0D" ? '\r' : code == "%0A" ? '\n' : '\t';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TServiceAnswer SplitServiceAnswer(std::string_view line) {
  // Only the first space splits, so "FAILED a b\tc" gives Word "FAILED" and Rest "a b\tc"; a line
  // with no space, such as "DONE", has an empty Rest.
  const auto space = line.find(' ');
  if (space == std::string_view::npos)
    return {std::string(line), {}};
  return {std::string(line.substr(0, space)), std::string(line.substr(space + 1))};
}
