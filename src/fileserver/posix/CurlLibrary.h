#pragma once
#include <curl/curl.h>

// libcurl, loaded on the first HTTP request: with its thirty-odd dependencies it would add more
// to every start of the launcher and of norvane-update than a whole update from a folder costs.
// The types are libcurl's own declarations: a mismatch with the header cannot compile.
struct TCurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// Loaded and initialised once per process; raises when libcurl cannot be loaded.
const TCurlLibrary& Curl();
