// A file server whose downloads end early, for the Windows client's tests under Wine: it lists
// Cut.exe and Chunked.exe, promises Cut.exe 1,000,000 bytes and closes after 9, and breaks
// Chunked.exe's chunked body after its first chunk. Prints its address, serves until killed.
#include <httplib.h>

#include <cstdio>

int main() {
  httplib::Server server;
  server.Get("/folderlist", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"([{"FileName":"Cut.exe","Age":"2025-03-05T10:11:12.345Z"},)"
                    R"({"FileName":"Chunked.exe","Age":"2025-03-05T10:11:12.345Z"}])",
                    "application/json; charset=utf-8");
  });
  server.Get("/download", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("file") == "Chunked.exe")
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         return offset == 0 && sink.write("program..", 9);
                                       });
    else
      res.set_content_provider(1'000'000, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("program..", 9);
                                 return false; // the connection ends mid-body
                               });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::printf("Serving on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
