#include "HttpGet.h"

#include "WideText.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>

namespace {
struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using THandle = std::unique_ptr<void, HandleCloser>;

// WinHTTP's own codes (12001…12192) have their texts in winhttp.dll, the rest in the system.
std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE;
  const DWORD length = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), code, 0,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  if (message.empty())
    return "WinHTTP error " + std::to_string(code);
  return platform::Narrow(message);
}

[[noreturn]] void Fail() {
  throw EHttpTransportError(ErrorText(GetLastError()));
}

// One session for the process: WinHTTP pools its connections per session.
HINTERNET Session() {
  static const THandle session = [] {
    HINTERNET handle = WinHttpOpen(L"Norvane launcher", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!handle) // before Windows 8.1: the proxy set with netsh
      handle = WinHttpOpen(L"Norvane launcher", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    return THandle(handle);
  }();
  if (!session)
    Fail();
  return session.get();
}

struct TTarget {
  std::wstring Host, Path;
  INTERNET_PORT Port = 0;
  bool Secure = false;
};

TTarget Crack(const std::string& url) {
  const std::wstring wide = platform::Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  parts.dwSchemeLength = DWORD(-1);
  if (!WinHttpCrackUrl(wide.c_str(), DWORD(wide.size()), 0, &parts))
    Fail();
  TTarget target;
  target.Host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.Path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.Path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.Path.empty())
    target.Path = L"/";
  target.Port = parts.nPort;
  target.Secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return target;
}

// A header of the answer as text; empty when it has none. `name` for WINHTTP_QUERY_CUSTOM.
std::string QueryText(HINTERNET request, DWORD what,
                      const wchar_t* name = WINHTTP_HEADER_NAME_BY_INDEX) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, what, name, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0)
    return {};
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, name, text.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(bytes / sizeof(wchar_t));
  return platform::Narrow(text);
}

THttpResponse ReadHead(HINTERNET request) {
  THttpResponse response;
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    Fail();
  response.Status = long(status);
  response.StatusLine = QueryText(request, WINHTTP_QUERY_VERSION) + " " + std::to_string(status) +
                        " " + QueryText(request, WINHTTP_QUERY_STATUS_TEXT);
  response.ContentType = QueryText(request, WINHTTP_QUERY_CONTENT_TYPE);
  response.LastModified = QueryText(request, WINHTTP_QUERY_LAST_MODIFIED);
  response.ETag = QueryText(request, WINHTTP_QUERY_ETAG);
  response.ServerLastWrite =
      QueryText(request, WINHTTP_QUERY_CUSTOM, platform::Widen(LastWriteHeader).c_str());
  response.ServerAge = QueryText(request, WINHTTP_QUERY_CUSTOM, platform::Widen(AgeHeader).c_str());
  response.ContentRange = QueryText(request, WINHTTP_QUERY_CONTENT_RANGE);
  const std::string length = QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
      length.size() < 19)
    response.ContentLength = std::stoll(length);
  return response;
}

std::wstring HeaderBlock(const std::vector<std::string>& headers) {
  std::string block;
  for (const std::string& header : headers)
    block += header + "\r\n";
  return platform::Widen(block);
}
} // namespace

THttpResponse HttpGet(const std::string& url, const std::vector<std::string>& headers,
                      const TBodySink& sink, const THttpTimeouts& timeouts,
                      const THttpOptions& options) {
  const TTarget target = Crack(url);
  const THandle connection(WinHttpConnect(Session(), target.Host.c_str(), target.Port, 0));
  if (!connection)
    Fail();
  const THandle request(WinHttpOpenRequest(connection.get(), L"GET", target.Path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           target.Secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request)
    Fail();
  const int connect = int(timeouts.Connect.count());
  const int stall = int(std::chrono::milliseconds(timeouts.Stall).count());
  WinHttpSetTimeouts(request.get(), 0, connect, stall, stall);
  // The wait for the answer's head has a time-out of its own (90 s unless set).
  DWORD headWait = DWORD(stall);
  WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headWait,
                   sizeof headWait);
  if (options.Encoding == TAcceptEncoding::Gzip) {
    // WinHTTP asks for gzip itself and decompresses; where it cannot (before Windows 8.1),
    // the answer comes plain.
    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_GZIP;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression,
                     sizeof decompression);
  }
  const std::wstring agent = platform::Widen("User-Agent: " + HttpUserAgent());
  WinHttpAddRequestHeaders(request.get(), agent.c_str(), DWORD(-1),
                           WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  const std::wstring block = HeaderBlock(headers);
  if (!WinHttpSendRequest(request.get(),
                          block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : block.c_str(),
                          block.empty() ? 0 : DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    Fail();
  THttpResponse response = ReadHead(request.get());
  // Content-Length counts the bytes as they travel: only an answer that was not decompressed
  // can be held to it.
  const bool plain = QueryText(request.get(), WINHTTP_QUERY_CONTENT_ENCODING).empty();
  // WinHTTP ends a chunked body that breaks off as if it were whole (so Wine's does): a file
  // must come with its length, or a program cut short could be kept. Listings are JSON, which
  // a cut cannot leave whole.
  if (options.Encoding == TAcceptEncoding::Identity && response.Status < 300 &&
      response.ContentLength < 0)
    throw EHttpTransportError("The server sent the file without its length, so a transfer cut "
                              "short could not be told from a whole one");
  // WinHTTP has no rule for a server that trickles: a fetch must not be held for ever.
  TSlowTransferGuard guard(timeouts, TSlowTransferGuard::TClock::now());
  std::uint64_t received = 0;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    // What has arrived, then only that: a read of more waits (in Wine's WinHTTP) until it is
    // filled, and a server that trickles would hold it past every rule.
    DWORD available = 0, read = 0;
    if (!WinHttpQueryDataAvailable(request.get(), &available))
      Fail();
    if (available > 0 && !WinHttpReadData(request.get(), buffer.data(),
                                          std::min(available, DWORD(buffer.size())), &read))
      Fail();
    if (!guard.Received(read, TSlowTransferGuard::TClock::now()))
      throw EHttpTransportError(
          "The transfer was slower than " + std::to_string(timeouts.MinBytesPerSecond) +
          " bytes a second for " + std::to_string(timeouts.Stall.count()) + " seconds");
    received += read;
    if (read == 0) {
      // A body cut short ends like a whole one here: only its length tells them apart.
      if (plain && response.ContentLength >= 0 && received != std::uint64_t(response.ContentLength))
        throw EHttpTransportError("The connection closed after " + std::to_string(received) +
                                  " of " + std::to_string(response.ContentLength) + " bytes");
      return response;
    }
    if (!sink(std::string_view(buffer.data(), read), response)) {
      response.Stopped = true;
      return response;
    }
  }
}
