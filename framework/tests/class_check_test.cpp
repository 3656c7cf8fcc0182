/*
 * These tests run ClassCheck against a local HTTPS server that returns prepared SOAP replies, and
 * compare the update it reports with the running version. Each check reads the service address,
 * namespace and trusted certificates from the settings store, posts one request, and picks the
 * record for the program id out of the reply. The outcome is returned through output arguments and
 * also stays in the object, so the tests read both. Further cases cover bad replies, refused
 * addresses, a silent server and late-bound calls.
 */
#include "framework/services/class_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/tests/error_of.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "tools/fake_services/fake_services.h"

namespace mdv::framework {
namespace {

// The closing slash matters: the SOAPAction header expected below is this text followed directly
// by the method name.
const std::string kNs = "http://versions.example/";

// One program entry of the reply, with the four version parts in order from major to revision. The
// two addresses differ so that a test can tell which one was chosen.
struct Rec {
  int id;
  int v[4];
  std::string url = "https://dl.example/patch";
  std::string full = "https://dl.example/setup";
};

// Builds a complete reply in the service's format. The element Other and the line break after each
// record are there to be skipped by the reader, and an empty list gives a valid reply with an
// empty result.
std::string SoapReply(const std::vector<Rec>& records) {
  std::string items;
  for (const Rec& r : records) {
    items += "<ProgramVersion><ID>" + std::to_string(r.id) + "</ID><Nome>Prog</Nome>" +
             "<V1_Major>" + std::to_string(r.v[0]) + "</V1_Major><V2_Minor>" +
             std::to_string(r.v[1]) + "</V2_Minor><V3_Build>" + std::to_string(r.v[2]) +
             "</V3_Build><V4_Revision>" + std::to_string(r.v[3]) + "</V4_Revision><URL>" +
             r.url + "</URL><URLFullDownload>" + r.full + "</URLFullDownload><Other>x</Other>" +
             "</ProgramVersion>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<GetDatiProgrammiResponse xmlns=\"" + kNs + "\"><GetDatiProgrammiResult>" + items +
         "</GetDatiProgrammiResult></GetDatiProgrammiResponse></soap:Body></soap:Envelope>";
}

class ClassCheckTest : public ::testing::Test {
 protected:
  // Member initialisers run before this body, so the server already has its address and the store
  // exists. The store and host are declared ahead of the scopes that refer to them and so outlive
  // them.
  ClassCheckTest() { Configure(server_.Url()); }
  void Configure(const std::string& url) {
    store_.Save(kServicesApp, kServicesSection, "VersionServiceUrl", url);
    store_.Save(kServicesApp, kServicesSection, "VersionServiceNamespace", kNs);
    // The server's certificate is accepted only because its issuer's file is named here. The test
    // with an untrusted certificate keeps this setting and changes just the address.
    store_.Save(kServicesApp, kServicesSection, "TrustedCertificates", tools::FakeServicesCaFile());
  }
  struct Outcome {
    bool result = false, available = false;
    std::string version, url, error;
  };
  // Each call starts from fresh outputs, while check_ keeps its state from one call to the next.
  // The default id 7 matches the usual record in the replies.
  Outcome Check(const std::string& running, std::int16_t id = 7) {
    Outcome o;
    o.result = check_.checkUpdates(id, running, o.available, o.version, o.url, o.error);
    return o;
  }

  tools::FakeHttpsServer server_;
  platform::MemorySettingsStore store_;
  platform::ScopedSettings settings_{store_};
  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  ClassCheck check_;
};

TEST_F(ClassCheckTest, NewerVersionsAreFoundPartByPart) {
  struct Case {
    const char* running;
    std::vector<Rec> records;
    bool result, available;
    std::string version, url;
  } cases[] = {
      {"19.0.3.5", {{7, {19, 0, 3, 7}}}, true, true, "19.0.3.7", "https://dl.example/patch"},
      {"19.0.3.5", {{7, {19, 1, 0, 0}}}, true, true, "19.1.0.0", "https://dl.example/setup"},
      {"19.2.0.0", {{7, {19, 1, 9, 9}}}, false, false, "", ""},
      {"19.9.0.0", {{7, {19, 10, 0, 0}}}, true, true, "19.10.0.0", "https://dl.example/setup"},
      {"19.0.3.5", {{7, {19, 0, 3, 5}}}, false, false, "", ""},
      {"19.0.3.5", {{7, {19, 0, 3, 1}}, {7, {20, 0, 0, 0}}}, false, false, "", ""},  // first decides
      {"19.0.3.5", {{3, {20, 0, 0, 0}}, {7, {19, 0, 4, 0}}}, true, true, "19.0.4.0", "https://dl.example/setup"},
      {"19.0.3.5", {{7, {19, 0, 3, 6}, "", ""}}, false, true, "19.0.3.6", ""},  // no address
      {"19.0.3.5", {{8, {99, 0, 0, 0}}}, false, false, "", ""},
  };
  for (const Case& c : cases) {
    server_.SetReply(200, SoapReply(c.records));
    const Outcome o = Check(c.running);
    EXPECT_EQ(o.result, c.result) << c.running;
    EXPECT_EQ(o.available, c.available) << c.running;
    EXPECT_EQ(o.version, c.version);
    EXPECT_EQ(o.url, c.url);
    EXPECT_EQ(o.error, "");
    // The same object serves all rows, so a row without an update also shows that the values of
    // the row before were cleared.
    EXPECT_EQ(check_.AggiornamentoDisponibile(), c.available);
    EXPECT_EQ(check_.urlDownload(), c.url);
  }
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  const std::string& r = requests[0];
  EXPECT_EQ(r.rfind("POST /QuorvexService.asmx HTTP/1.1\n", 0), 0u) << r;
  EXPECT_NE(r.find("SOAPAction: http://versions.example/GetDatiProgrammi\n"), std::string::npos);
  EXPECT_NE(r.find("Content-Type: text/xml; charset=utf-8\n"), std::string::npos);
  // The fake server's log uses plain line feeds, so the first blank line separates headers from
  // body. The body carries neither id nor running version, which means the selection happens on
  // the caller's side.
  EXPECT_EQ(r.substr(r.find("\n\n") + 2), VersionServiceRequest(kNs));
  EXPECT_EQ(VersionServiceRequest(kNs),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<GetDatiProgrammi xmlns=\"http://versions.example/\"/></soap:Body></soap:Envelope>");
}

TEST_F(ClassCheckTest, BadRepliesFailWithoutOldRecords) {
  // A good reply comes first so that the object holds one record; otherwise the check for no
  // records at the end would prove nothing.
  server_.SetReply(200, SoapReply({{7, {19, 0, 3, 7}}}));
  EXPECT_TRUE(Check("19.0.3.5").result);
  ASSERT_EQ(check_.Records().size(), 1u);
  // The rows cover a SOAP fault, text that is not XML, an empty body, a body of 10 MB against the
  // 1 MB limit, and 200000 opening brackets in a row. The last row is a valid reply without
  // records and must not count as an error.
  struct Case {
    std::string body;
    std::string error;  // a prefix
  } cases[] = {
      {"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
       "<soap:Fault><faultcode>soap:Server</faultcode></soap:Fault></soap:Body></soap:Envelope>",
       "Connection failed"},
      {"<<<junk>>> &&", "Connection failed"},
      {"", "Connection failed"},
      {std::string(10 << 20, 'x'), "Error: 23 - The reply is larger than 1 MB"},
      {std::string(200000, '<') + "a>", "Connection failed"},
      {SoapReply({}), ""},  // an empty result: False, no error, no records left
  };
  for (const Case& c : cases) {
    server_.SetReply(200, c.body);
    const Outcome o = Check("19.0.3.5");
    EXPECT_FALSE(o.result);
    EXPECT_FALSE(o.available);
    EXPECT_EQ(o.error.substr(0, c.error.size()), c.error) << c.body.substr(0, 40);
    // An empty prefix matches every message, so the row that expects no error needs this exact
    // comparison.
    if (c.error.empty()) {
      EXPECT_EQ(o.error, "");
    }
    EXPECT_EQ(check_.ERRORE(), o.error);
  }
  EXPECT_TRUE(check_.Records().empty());
}

TEST_F(ClassCheckTest, RunningVersionsThatAreNotFourNumbersRaise) {
  server_.SetReply(200, SoapReply({{7, {19, 0, 3, 7}}}));
  // Too few parts raise 9, a part that is no number raises 13, and a part too large for its type
  // raises 6. These reach the caller as raised errors and not through the error output.
  EXPECT_EQ(test::ErrorOf([&] { Check("19.0"); }), 9);
  EXPECT_EQ(test::ErrorOf([&] { Check("a.b.c.d"); }), 13);
  EXPECT_EQ(test::ErrorOf([&] { Check("70000.0.0.0"); }), 6);
  EXPECT_EQ(test::ErrorOf([&] { Check("19.0.3.5.9"); }), 0);  // a fifth part is ignored
}

TEST_F(ClassCheckTest, OnlyVerifiedHttpsIsUsed) {
  // An address without https is refused with its own message, and so is a missing address. Both
  // are reported in the error output and not raised.
  Configure("http://127.0.0.1:1/");
  EXPECT_EQ(Check("19.0.3.5").error.rfind("The version service must be an https address", 0), 0u);
  store_.DeleteKey(kServicesApp, kServicesSection, "VersionServiceUrl");
  EXPECT_EQ(Check("19.0.3.5").error.rfind("No version service is set", 0), 0u);

  tools::FakeHttpsServer stranger(/*untrusted_certificate=*/true);
  stranger.SetReply(200, SoapReply({{7, {20, 0, 0, 0}}}));
  Configure(stranger.Url());
  const Outcome o = Check("19.0.3.5");
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.error.rfind("Error: 60 - ", 0), 0u) << o.error;
  // The certificate is checked while the connection is being set up, so a refusal comes before the
  // request is written.
  EXPECT_TRUE(stranger.Requests().empty());  // nothing was sent to it
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ClassCheckTest, SilenceFailsInFiveSecondsAndASecondCallIsRefused) {
  server_.SetSilent(true);
  Outcome inner;
  // The callback fires when the waiting check pumps messages, so it enters the same object a
  // second time. That inner call must return at once with its own message and leave the outer one
  // to run into its time limit.
  host_.Defer([&] { inner = Check("19.0.3.5"); });  // runs while the first one waits
  const Outcome o = Check("19.0.3.5");
  EXPECT_EQ(o.error, "Connection failed");
  EXPECT_FALSE(o.result);
  EXPECT_EQ(inner.error, "A version check is already waiting for its reply");
  EXPECT_FALSE(host_.calls("PumpMessages").empty());
}

TEST_F(ClassCheckTest, LateBoundCallWritesItsOutputs) {
  server_.SetReply(200, SoapReply({{7, {19, 0, 3, 7}}}));
  auto object = std::make_shared<ClassCheck>();
  // Arguments 2 to 5 are outputs and are written back into this list. The last one starts as "old"
  // to show that a successful check empties the error text and does not merely leave it alone.
  std::vector<base::Variant> args = {base::Variant(std::int16_t{7}), base::Variant("19.0.3.5"),
                                     base::Variant(), base::Variant(), base::Variant(),
                                     base::Variant("old")};
  EXPECT_TRUE(base::CallByName(*object, "CHECKUPDATES", base::InvokeKind::Method, args).ToBool());
  EXPECT_TRUE(args[2].ToBool());
  EXPECT_EQ(args[3].ToString(), "19.0.3.7");
  EXPECT_EQ(args[4].ToString(), "https://dl.example/patch");
  EXPECT_EQ(args[5].ToString(), "");
  EXPECT_EQ(base::CallByName(*object, "urlDownload", base::InvokeKind::PropertyGet).ToString(),
            "https://dl.example/patch");
}

}  // namespace
}  // namespace mdv::framework
