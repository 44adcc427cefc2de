/*
 * Runs an HTTP GET through the libcurl loaded at run time, handing each body chunk to the caller's
 * sink and collecting the headers of the final answer. HttpGet sets up either the thread's reused
 * handle or a fresh one, and passes one Transfer record to both callbacks. OnHeader clears and
 * refills the header fields at each status line. OnBody refreshes the status and length before
 * each chunk and stops the transfer when the sink declines. After the transfer, a stop asked for
 * by the sink counts as success, and the status line is built from the version, code and reason.
 */
#include "HttpGet.h"

#include "CurlLibrary.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace {
// Each owner frees what it holds, whatever way the request ends.
struct CurlDeleter {
  void operator()(CURL* handle) const { Curl().easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Shared by both callbacks through curl's user pointer; Handle lets OnBody query the status while
// the transfer is still running.
struct Transfer {
  const TBodySink* Sink;
  THttpResponse Response;
  std::string Reason;
  CURL* Handle;
};

// Only trailing CR, LF and spaces go; leading text is left as it is.
std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.remove_suffix(1);
  return line;
}

// The value of header `name` in `line`, if the line is that header.
std::optional<std::string> HeaderValue(std::string_view line, std::string_view name) {
  // The colon must follow the name at once, so "ETag :" is not matched. For name "ETag", the line
  // "etag:  \"x\"" matches despite its case, and its leading spaces are dropped, giving "\"x\"".
  if (line.size() <= name.size() || line[name.size()] != ':')
    return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return std::nullopt;
  line.remove_prefix(name.size() + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
    line.remove_prefix(1);
  return std::string(line);
}

// Keeps the reason phrase and the headers of the last answer: after redirections, the final one.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line = TrimLine(std::string_view(data, size * count));
  // Every status line, redirections and interim answers included, clears the fields, so no header
  // of an earlier answer survives. In "HTTP/1.1 304 Not Modified" the second space is at index 12,
  // giving "Not Modified"; "HTTP/2 200" has no second space and gives an empty reason.
  if (line.substr(0, 5) == "HTTP/") {
    const auto code = line.find(' ');
    const auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    transfer->Reason = reason == std::string_view::npos ? "" : std::string(line.substr(reason + 1));
    transfer->Response.LastModified.clear();
    transfer->Response.ServerLastWrite.clear();
    transfer->Response.ETag.clear();
    transfer->Response.ServerAge.clear();
    transfer->Response.ContentRange.clear();
  } else if (auto value = HeaderValue(line, AgeHeader)) {
    transfer->Response.ServerAge = std::move(*value);
  } else if (auto value = HeaderValue(line, "Content-Range")) {
    transfer->Response.ContentRange = std::move(*value);
  } else if (auto value = HeaderValue(line, "ETag")) {
    transfer->Response.ETag = std::move(*value);
  } else if (auto value = HeaderValue(line, "Last-Modified")) {
    transfer->Response.LastModified = std::move(*value);
  } else if (auto value = HeaderValue(line, LastWriteHeader)) {
    transfer->Response.ServerLastWrite = std::move(*value);
  }
  // The full count is always returned: any other value would make curl abort the transfer.
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  THttpResponse& response = transfer->Response;
  // Status and length are read before each chunk so the sink can judge them as the body arrives.
  Curl().easy_getinfo(transfer->Handle, CURLINFO_RESPONSE_CODE, &response.Status);
  curl_off_t length = -1;
  if (Curl().easy_getinfo(transfer->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
      CURLE_OK)
    response.ContentLength = length;
  response.Stopped = !(*transfer->Sink)(std::string_view(data, size * count), response);
  // Returning 0 makes curl fail with CURLE_WRITE_ERROR, which HttpGet recognises through Stopped.
  return response.Stopped ? 0 : size * count; // 0 ends the transfer
}

// Versions without a case here give no prefix, and the status line then starts with the code.
std::string VersionPrefix(long version) {
  switch (version) {
  case CURL_HTTP_VERSION_1_0:
    return "HTTP/1.0 ";
  case CURL_HTTP_VERSION_1_1:
    return "HTTP/1.1 ";
  case CURL_HTTP_VERSION_2_0:
    return "HTTP/2.0 ";
  default:
    return "";
  }
}

// The thread's handle, its options cleared: it keeps its connections open for the thread's next
// request, so the downloads of a run do not each connect anew.
CURL* ThreadHandle(const TCurlLibrary& curl) {
  // thread_local gives each thread its own handle, freed by CurlDeleter when the thread ends.
  thread_local CurlHandle handle;
  if (handle)
    curl.easy_reset(handle.get());
  else
    handle.reset(curl.easy_init());
  return handle.get();
}
} // namespace

THttpResponse HttpGet(const std::string& url, const std::vector<std::string>& headers,
                      const TBodySink& sink, const THttpTimeouts& timeouts,
                      const THttpOptions& options) {
  // Curl() raises when libcurl cannot be loaded; the failure is rethrown as a transport error, the
  // type callers already catch.
  const TCurlLibrary* curl = nullptr;
  try {
    curl = &Curl();
  } catch (const std::exception& e) {
    throw EHttpTransportError(e.what());
  }
  // With KeepConnection, own stays empty and the thread's handle is used; otherwise own frees the
  // fresh handle on every way out.
  CurlHandle own(options.KeepConnection ? nullptr : curl->easy_init());
  CURL* h = options.KeepConnection ? ThreadHandle(*curl) : own.get();
  if (!h)
    throw EHttpTransportError("Out of memory");
  HeaderList list;
  // slist_append returns the list's new head, which list then owns.
  for (const std::string& header : headers)
    list.reset(curl->slist_append(list.release(), header.c_str()));
  Transfer transfer{&sink, {}, {}, h};
  // Zero-filled, so error[0] tells whether curl wrote a message.
  char error[CURL_ERROR_SIZE] = {};
  if (options.Encoding == TAcceptEncoding::Gzip)
    curl->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl->easy_setopt(h, CURLOPT_URL, url.c_str());
  curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl->easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.Connect.count()));
  // Nothing but http and https, also where a redirection points (no ftp://, file://, …).
  curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The limit is kept at 1 byte a second or more, so the stall rule stays in force.
  curl->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, timeouts.MinBytesPerSecond));
  curl->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(timeouts.Stall.count()));
  curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // safe on worker threads
  curl->easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl->easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl->easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const std::string agent = HttpUserAgent();
  curl->easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  const CURLcode result = curl->easy_perform(h);
  // The buffer and the header list end with this call; the handle lives on.
  curl->easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl->easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  // A stop asked for by the sink arrives as CURLE_WRITE_ERROR and is returned normally, with
  // Stopped set.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.Response.Stopped))
    throw EHttpTransportError(error[0] ? error : curl->easy_strerror(result));
  // Read again here because OnBody never runs for an answer without a body, such as a 304.
  curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.Response.Status);
  long version = 0;
  curl->easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
  char* contentType = nullptr;
  // The string belongs to curl and is copied at once.
  curl->easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  transfer.Response.ContentType = contentType ? contentType : "";
  transfer.Response.StatusLine =
      VersionPrefix(version) + std::to_string(transfer.Response.Status) + " " + transfer.Reason;
  return transfer.Response;
}
