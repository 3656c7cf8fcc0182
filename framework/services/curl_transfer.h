#pragma once
// One libcurl transfer run to its end while the host's window keeps answering.

#include <curl/curl.h>

namespace mdv::framework {

// Runs `easy`, already added to `multi`, pumping the host's messages between polls, then
// removes it (which ends a transfer still going) and gives its result: CURLE_OK only when
// the transfer reported its successful end, CURLE_SEND_ERROR when it reported none.
CURLcode RunTransfer(CURLM* multi, CURL* easy);

}  // namespace mdv::framework
