// Base::TestConnection: an HTTP(S) GET through libcurl, bounded in time.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "framework/services/base_utilities.h"
#include "platform/host.h"

namespace mdv::framework {

namespace {

// The whole probe, connection and transfer, ends within this time.
constexpr long kProbeTimeoutMs = 5000;

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool Base::TestConnection(const std::string& Url) {
  try {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!easy || !multi) return false;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kProbeTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kProbeTimeoutMs);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, DiscardBody);
    // A redirect already says the site answers: it is not followed.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return false;

    // The caller's windows stay live while the probe waits, as they did before.
    int running = 1;
    while (running) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      if (!running) break;
      curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
      platform::Host().PumpMessages();
    }
    bool reached = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e && msg->data.result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        reached = status >= 200 && status < 400;
      }
    }
    curl_multi_remove_handle(multi.get(), e);
    return reached;
  } catch (...) {
    return false;
  }
}

}  // namespace mdv::framework
