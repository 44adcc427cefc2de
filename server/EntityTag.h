#pragma once
#include <string>
#include <string_view>

// Validators of listings (RFC 9110, 8.8.3): a listing's tag is made from its bytes, so every
// server of a pool gives the same one, and a client that holds the listing asks only whether it
// changed. The gzipped form is another representation with a tag of its own ("…-gz").
std::string EntityTagOf(std::string_view body);
std::string EntityTagHeader(const std::string& tag, bool gzip);

// True when If-None-Match names `etag` (weak comparison, as that header asks) or is "*".
bool NoneMatchHolds(std::string_view ifNoneMatch, std::string_view etag);
