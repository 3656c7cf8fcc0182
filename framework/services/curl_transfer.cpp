#include "framework/services/curl_transfer.h"

#include "platform/host.h"

namespace mdv::framework {

CURLcode RunTransfer(CURLM* multi, CURL* easy) {
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || !running) break;
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    platform::Host().PumpMessages();
  }
  // Only the transfer's own end says it went well: a multi interface that fails before
  // then, or a transfer that never ends, is a failed one.
  CURLcode result = CURLE_SEND_ERROR;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

}  // namespace mdv::framework
