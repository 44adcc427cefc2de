// The answers a file server may give the client, from a program of its own, so that the same
// table of cases tries libcurl on Linux and WinHTTP under Wine. Each case is a folder of the
// base: BASE/busy/folderlist answers 503, BASE/files/download?file=cut.dll breaks off, and so
// on (see the table below). Prints "Serving on http://127.0.0.1:PORT" and serves until killed.
//   rest_peer [PORT]
#include "GzipText.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

using testing_support::GzipText;

namespace {
const char* Json = "application/json";

void Answer(httplib::Server& server, const std::string& folder, int status, std::string body,
            std::string type) {
  server.Get("/" + folder + "/folderlist", [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, type);
  });
}

// A chunked body of `{},` blocks that never ends before the client should have stopped.
bool Endless(std::size_t& sent, httplib::DataSink& sink) {
  static const std::string block = [] {
    std::string b = "[";
    while (b.size() < (1 << 20))
      b += "{},";
    return b;
  }();
  if (sent > (80u << 20)) {
    sink.done();
    return true;
  }
  sent += block.size();
  return sink.write(block.data(), block.size());
}

void Listings(httplib::Server& server) {
  Answer(server, "ok", 200, R"([{"FileName":"a.dll","Age":"2026-12-10T12:00:00Z"}])", Json);
  Answer(server, "empty", 200, "[]", Json);
  Answer(server, "html", 200, "<html>oops</html>", "text/html");
  Answer(server, "object", 200, "{}", Json);
  Answer(server, "record", 404, R"({"Error":"Not Found","Status":404,"Detail":"No folder"})", Json);
  Answer(server, "html404", 404, "<html>Not Found</html>", "text/html");
  Answer(server, "zero", 404, R"({"Error":"odd"})", Json);
  Answer(server, "busy", 503, "busy", "text/plain");
  Answer(server, "latin1", 200, "[{\"FileName\":\"Relat\xF3rio.rav\"}]",
         "application/json; charset=ISO-8859-1");
  // A byte that is not UTF-8 in a body that names no charset spoils one name, not the listing.
  Answer(server, "badbyte", 200, "[{\"FileName\":\"caf\xE9.rav\"},{\"FileName\":\"ok.rav\"}]",
         Json);
  server.Get("/flip/folderlist",
             [calls = 0](const httplib::Request&, httplib::Response& res) mutable {
               if (calls++ == 0) {
                 res.status = 404;
                 res.set_content(R"({"Status":404})", Json);
               } else {
                 res.set_content(R"([{"FileName":"a"}])", Json);
               }
             });
  server.Get("/moved/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/ok/folderlist");
  });
  server.Get("/loop/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop/folderlist");
  });
  // The request as it came, as a listing of one name: target, Accept, Accept-Charset.
  server.Get(R"(/echo/+folderlist)", [](const httplib::Request& req, httplib::Response& res) {
    const std::string said = req.target + "|" + req.get_header_value("Accept") + "|" +
                             req.get_header_value("Accept-Charset");
    res.set_content(nlohmann::json::array({{{"FileName", said}}}).dump(), Json);
  });
  // Gzipped for a client that asks for it (the name says whether it did), plain otherwise.
  server.Get("/gzip/folderlist", [](const httplib::Request& req, httplib::Response& res) {
    const bool gzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    const std::string listing = std::string(R"([{"FileName":"Treasury.exe"},{"FileName":")") +
                                (gzip ? "gzip" : "plain") + R"("}])";
    if (gzip)
      res.set_header("Content-Encoding", "gzip");
    res.set_content(gzip ? GzipText(listing) : listing, Json);
  });
  // Answers in time, as a slow link does: a window must stay alive meanwhile.
  server.Get("/slow/folderlist", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    res.set_content("[]", Json);
  });
  // Answers nothing for longer than the client waits.
  server.Get("/stall/folderlist", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(45));
    res.set_content("[]", Json);
  });
}

// Listings too large to take: by length, streamed, by count, by decoding, unpacked.
void LargeListings(httplib::Server& server) {
  server.Get("/sized/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string((64 << 20) + 1, ' '), Json);
  });
  server.Get("/streamed/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        Json, [sent = std::size_t(0)](size_t, httplib::DataSink& sink) mutable {
          return Endless(sent, sink);
        });
  });
  server.Get("/many/folderlist", [](const httplib::Request&, httplib::Response& res) {
    std::string text = "[{}";
    text.reserve(3'000'010);
    for (int i = 0; i < 1'000'000; ++i)
      text += ",{}";
    res.set_content(text + "]", Json);
  });
  // A few kilobytes on the wire that would unpack to more than the limit (plain for a client
  // that does not take gzip).
  server.Get("/gzipped/folderlist", [](const httplib::Request& req, httplib::Response& res) {
    static const std::string spaces((64 << 20) + 1, ' ');
    static const std::string bomb = GzipText(spaces);
    const bool gzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    if (gzip)
      res.set_header("Content-Encoding", "gzip");
    res.set_content(gzip ? bomb : spaces, Json);
  });
  // Under the limit as bytes, three times as long once decoded.
  server.Get("/thai/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(30 << 20, '\xA1'), "application/json; charset=TIS-620");
  });
  server.Get("/invalid/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(30 << 20, '\xFF'), Json);
  });
}

void Downloads(httplib::Server& server) {
  server.Get(R"(/files/+download)", [](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("file");
    if (name == "empty.dll") {
      res.set_content("", "application/octet-stream");
    } else if (name == "missing.dll") {
      res.status = 404;
    } else if (name == "cut.dll") {
      res.set_content_provider(1000, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("only part", 9);
                                 return false; // the connection breaks mid-body
                               });
    } else if (name == "replaced.exe") { // nginx opened another file than the one resolved
      res.set_header("X-Norvane-Last-Write", "Fri, 02 Jan 2026 03:04:05 GMT");
      res.set_header("Last-Modified", "Fri, 02 Jan 2026 03:04:07 GMT");
      res.set_content("program", "application/octet-stream");
    } else if (name == "same.exe") {
      res.set_header("X-Norvane-Last-Write", "Fri, 02 Jan 2026 03:04:05 GMT");
      res.set_header("Last-Modified", "Fri, 02 Jan 2026 03:04:05 GMT");
      res.set_content("program", "application/octet-stream");
    } else if (name == "ftp.exe") {
      res.set_redirect("ftp://127.0.0.1:9/x");
    } else if (name == "trickle.exe") { // 4 bytes a second, with a length
      res.set_content_provider(1000, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                 return sink.write("ab", 2);
                               });
    } else {
      res.set_content("bytes of " + name, "application/octet-stream");
    }
  });
  // What the Windows command-line updater meets: Cut.exe promises 1,000,000 bytes and closes
  // after 9, Chunked.exe's chunked body breaks after its first chunk.
  server.Get("/cutting/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"([{"FileName":"Cut.exe","Age":"2025-03-05T10:11:12.345Z"},)"
                    R"({"FileName":"Chunked.exe","Age":"2025-03-05T10:11:12.345Z"}])",
                    "application/json; charset=utf-8");
  });
  server.Get("/cutting/download", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("file") == "Chunked.exe")
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         return offset == 0 && sink.write("program..", 9);
                                       });
    else
      res.set_content_provider(1'000'000, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("program..", 9);
                                 return false;
                               });
  });
}
} // namespace

int main(int argc, char** argv) {
  httplib::Server server;
  // The stalling answers hold a thread each while the table goes on.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.set_keep_alive_timeout(1);
  // Its 5-second default cut a 30 MiB answer short while a loaded machine's Wine client read
  // slowly; the client's own limits are what the table tries.
  server.set_write_timeout(60, 0);
  Listings(server);
  LargeListings(server);
  Downloads(server);
  const int wanted = argc > 1 ? std::atoi(argv[1]) : 0;
  const int port = wanted > 0 && server.bind_to_port("127.0.0.1", wanted)
                       ? wanted
                       : server.bind_to_any_port("127.0.0.1");
  std::printf("Serving on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
