/*
 * Asks a SOAP service over HTTPS for a list of program versions and compares the caller's version
 * with the first record carrying its ID. checkUpdates tests the settings, has Exchange post the
 * envelope, then parses the reply, replaces the stored records and compares four numbers from left
 * to right. The outcome goes both to the caller's reference arguments and to the object's fields,
 * which every normal return updates. Exchange reports transfer trouble as text, while a malformed
 * caller version raises an error. A per-thread flag keeps a second exchange from starting while
 * the first one pumps the host's messages.
 */
#include "framework/services/class_check.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>

#include "base/error.h"
#include "framework/services/curl_transfer.h"
#include "framework/services/services_p.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "platform/settings.h"

namespace mdv::framework {
namespace {

constexpr long kTimeoutMs = 5000;
// Used for a timeout or refused connection and also for a reply without a result element, so the
// text alone does not tell the two apart.
constexpr const char* kConnectionFailed = "Connection failed";

// Only one exchange waits at a time: the host's messages run while it waits and may
// call in again.
thread_local bool g_waiting = false;

struct Reply {
  std::string body;
  bool too_large = false;
};

// libcurl hands over the body in pieces that have no terminating zero. With 1,048,000 bytes held,
// a piece of 576 still fits and one of 577 ends the transfer. The flag lets Exchange tell this
// abort from other write errors.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  const size_t n = size * count;
  if (reply->body.size() + n > ClassCheck::kMaxReply) {
    reply->too_large = true;
    return 0;  // aborts the transfer
  }
  reply->body.append(data, n);
  return n;
}

// Posts the request; the reply text, or "" with `*error` set.
std::string Exchange(const std::string& endpoint, const std::string& action,
                     const std::string& request, std::string* error) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  if (!easy || !multi) {
    *error = "Error: 2 - Failed initialization";
    return {};
  }
  CURL* e = easy.get();
  // curl_slist_append returns the head of the grown list, so ownership is released for the call
  // and taken back from its result.
  headers.reset(curl_slist_append(headers.release(), "Content-Type: text/xml; charset=utf-8"));
  headers.reset(curl_slist_append(headers.release(), ("SOAPAction: " + action).c_str()));
  // A header name without a value removes the header. libcurl could otherwise add "Expect:
  // 100-continue" to a larger post and hold the body back for an interim answer.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  Reply reply;
  curl_easy_setopt(e, CURLOPT_URL, endpoint.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect is not followed: its own body becomes the reply, and without a result element the
  // check ends as a failed connection.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // libcurl keeps only this pointer, so request must live until the transfer has ended. The
  // caller's string does, as RunTransfer returns before Exchange.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
  // This limit covers the whole transfer, connecting included, so the two timeouts do not add up
  // to ten seconds.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kTimeoutMs);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = ServicesSetting("TrustedCertificates");
  if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    *error = "Error: 2 - Failed initialization";
    return {};
  }
  const CURLcode result = RunTransfer(multi.get(), e);
  // Tested before the result code, because the aborted transfer also arrives as a write error and
  // would get libcurl's general text below.
  if (reply.too_large) {
    *error = "Error: 23 - The reply is larger than 1 MB";
    return {};
  }
  if (result == CURLE_OPERATION_TIMEDOUT || result == CURLE_COULDNT_CONNECT) {
    *error = kConnectionFailed;
    return {};
  }
  if (result != CURLE_OK) {
    *error = "Error: " + std::to_string(static_cast<int>(result)) + " - " + curl_easy_strerror(result);
    return {};
  }
  // The HTTP status is not examined: a fault sent with status 500 still ends as CURLE_OK, and its
  // body is judged by the XML search.
  return reply.body;
}

// A field that is no 16-bit number counts as 0 instead of ending the check. A version part of
// 40000 therefore becomes 0 and compares as such.
std::int16_t ToInt16OrZero(const char* text) {
  try {
    return base::Variant(std::string(text)).ToInteger();
  } catch (const base::Error&) {
    return 0;
  }
}

// Skips a namespace prefix, which each service may choose freely: "soap:Body" gives "Body". The
// result points into the node's own name and is valid only as long as the document.
const char* LocalName(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

// The first result element in document order; a walk without recursion, as a reply
// may nest deeply.
pugi::xml_node FindResult(const pugi::xml_node& root) {
  pugi::xml_node n = root.first_child();
  // Goes to the first child where there is one, else climbs to the nearest node with a next
  // sibling and moves there.
  while (n) {
    if (n.type() == pugi::node_element && std::strcmp(LocalName(n), "GetDatiProgrammiResult") == 0) {
      return n;
    }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    // The climb reached the root, so no node is left to visit.
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return {};
}

}  // namespace

// The operation element carries only its namespace and no arguments. The request does not name the
// program; checkUpdates picks the caller's ID out of the reply.
std::string VersionServiceRequest(const std::string& ns) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  pugi::xml_node env = doc.append_child("soap:Envelope");
  env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  env.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/soap/envelope/";
  env.append_child("soap:Body").append_child(ClassCheck::kOperation).append_attribute("xmlns") =
      ns.c_str();
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

// The outputs are cleared first, so an early return leaves nothing from an earlier call in them.
// False with an empty ERRORE means that the service answered but offers this program no newer
// version with an address, or does not list it.
bool ClassCheck::checkUpdates(std::int16_t IDSoftware, const std::string& versioneAttuale,
                              bool& AggiornamentoDisponibile, std::string& versioneAggiornamento,
                              std::string& urlDownload, std::string& ERRORE) {
  AggiornamentoDisponibile = false;
  versioneAggiornamento.clear();
  urlDownload.clear();
  ERRORE.clear();
  // Captures the outputs by reference and so stores what they hold at the moment of return. An
  // error raised for versioneAttuale bypasses it, and the fields then keep their former values.
  auto finish = [&](bool result) {
    available_ = AggiornamentoDisponibile;
    url_ = urlDownload;
    error_ = ERRORE;
    return result;
  };
  if (g_waiting) {
    ERRORE = "A version check is already waiting for its reply";
    return finish(false);
  }
  const std::string service = ServicesSetting("VersionServiceUrl");
  const std::string ns = ServicesSetting("VersionServiceNamespace");
  if (service.empty() || ns.empty()) {
    ERRORE = "No version service is set (VersionServiceUrl and VersionServiceNamespace in "
             "section Services)";
    return finish(false);
  }
  if (base::FoldCase(service.substr(0, 8)) != "https://") {
    ERRORE = "The version service must be an https address: " + service;
    return finish(false);
  }
  std::string endpoint = service;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  // The path brings its own slash, hence the trimming: a setting ending in "/api//" ends up as
  // "/api/QuorvexService.asmx".
  endpoint += kServicePath;

  std::string reply;
  g_waiting = true;
  try {
    // Namespace and operation are joined without a separator, which is why the namespace setting
    // must end in a slash.
    reply = Exchange(endpoint, ns + kOperation, VersionServiceRequest(ns), &ERRORE);
  } catch (...) {
    // Without this reset an exception would leave the flag set, and every later check on this
    // thread would be refused.
    g_waiting = false;
    throw;
  }
  g_waiting = false;
  if (!ERRORE.empty()) return finish(false);

  pugi::xml_document doc;
  const pugi::xml_node result = doc.load_buffer(reply.data(), reply.size()) ? FindResult(doc) : pugi::xml_node();
  if (!result) {
    ERRORE = kConnectionFailed;  // a fault, junk, or no result element
    return finish(false);
  }
  // Every reply replaces the records, an empty one too.
  records_.clear();
  for (pugi::xml_node item : result.children()) {
    if (item.type() != pugi::node_element) continue;
    ProgramVersionRecord r;
    for (pugi::xml_node field : item.children()) {
      // Fields are matched by their full name, prefix included. Unknown ones are ignored and
      // missing ones keep the record's defaults.
      const std::string name = field.name();
      const char* text = field.child_value();
      if (name == "ID") r.ID = ToInt16OrZero(text);
      else if (name == "V1_Major") r.V1_Major = ToInt16OrZero(text);
      else if (name == "V2_Minor") r.V2_Minor = ToInt16OrZero(text);
      else if (name == "V3_Build") r.V3_Build = ToInt16OrZero(text);
      else if (name == "V4_Revision") r.V4_Revision = ToInt16OrZero(text);
      else if (name == "Nome") r.Nome = text;
      else if (name == "DataAgg") r.DataAgg = text;
      else if (name == "URL") r.URL = text;
      else if (name == "URLFullDownload") r.URLFullDownload = text;
    }
    records_.push_back(std::move(r));
  }
  // This comes before versioneAttuale is read, so a malformed version raises only when records
  // have arrived.
  if (records_.empty()) return finish(false);

  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    // Empty parts are kept: "1..3.4" gives four parts with an empty second one, which raises the
    // type mismatch below. Parts after the fourth are ignored.
    const size_t dot = versioneAttuale.find('.', at);
    parts.push_back(versioneAttuale.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  if (parts.size() < 4) throw base::Error(base::kErrSubscript);
  std::int16_t cur[4];
  for (int i = 0; i < 4; ++i) {
    const base::Variant part(parts[static_cast<size_t>(i)]);
    if (!part.IsNumeric() || parts[static_cast<size_t>(i)].empty()) {
      throw base::Error(base::kErrTypeMismatch);
    }
    cur[i] = part.ToInteger();
  }
  for (const ProgramVersionRecord& r : records_) {
    if (r.ID != IDSoftware) continue;
    const std::int16_t rec[4] = {r.V1_Major, r.V2_Minor, r.V3_Build, r.V4_Revision};
    int differs = -1;
    for (int i = 0; i < 4 && differs < 0; ++i) {
      if (rec[i] != cur[i]) differs = i;
    }
    if (differs >= 0 && rec[differs] > cur[differs]) {
      AggiornamentoDisponibile = true;
      urlDownload = differs == 3 ? r.URL : r.URLFullDownload;
      versioneAggiornamento = std::to_string(rec[0]) + "." + std::to_string(rec[1]) + "." +
                              std::to_string(rec[2]) + "." + std::to_string(rec[3]);
    }
    break;
  }
  // A newer version without an address gives False, though AggiornamentoDisponibile and the
  // version are set.
  return finish(!urlDownload.empty());
}

std::vector<base::DispatchMember<ClassCheck>> ClassCheck::Members() {
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  constexpr base::InvokeKind kMethod = base::InvokeKind::Method, kGet = base::InvokeKind::PropertyGet;
  return {
      {"checkUpdates", kMethod,
       [](ClassCheck& c, Args a) {
         bool available = false;
         std::string version, url, error;
         const bool result = c.checkUpdates(RequiredArg(a, 0).ToInteger(), RequiredArg(a, 1).ToString(),
                                            available, version, url, error);
         // The results go back only into the arguments the caller passed; with just two, the
         // outcome can still be read from the properties.
         if (a.size() > 2) a[2] = Variant(available);
         if (a.size() > 3) a[3] = Variant(version);
         if (a.size() > 4) a[4] = Variant(url);
         if (a.size() > 5) a[5] = Variant(error);
         return Variant(result);
       }},
      {"AggiornamentoDisponibile", kGet, [](ClassCheck& c, Args) { return Variant(c.AggiornamentoDisponibile()); }},
      {"urlDownload", kGet, [](ClassCheck& c, Args) { return Variant(c.urlDownload()); }},
      {"ERRORE", kGet, [](ClassCheck& c, Args) { return Variant(c.ERRORE()); }},
  };
}

}  // namespace mdv::framework
