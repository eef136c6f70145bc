#include "http/server/gate.h"

#include <gtest/gtest.h>

namespace fw::http {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

RawRequest good() {
  RawRequest raw;
  raw.method = "GET";
  raw.target = "/api/v1/agent";
  raw.version = "HTTP/1.1";
  raw.hosts = {"127.0.0.1:8790"};
  raw.headerBytes = 100;
  return raw;
}

/// The status that a request is refused with; 0 when it may come in.
int statusOf(const RawRequest& raw, std::uint16_t port = 8790) {
  const auto checked = Gate(port, {}, kToken).check(raw);
  const auto* problem = std::get_if<Problem>(&checked);
  return problem == nullptr ? 0 : problem->status;
}

TEST(GateTest, LetsARequestToTheAgentIn) {
  const auto checked = Gate(8790, {}, kToken).check(good());

  const auto* request = std::get_if<Request>(&checked);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->target.path, "/api/v1/agent");
}

TEST(GateTest, KnowsItsNamesWithTheirPort) {
  for (const char* host : {"127.0.0.1:8790", "localhost:8790", "LocalHost:8790", "[::1]:8790"}) {
    RawRequest raw = good();
    raw.hosts = {host};
    EXPECT_EQ(statusOf(raw), 0) << host;
  }
}

TEST(GateTest, RefusesForeignHosts) {
  for (const char* host : {"evil.example:8790", "127.0.0.1", "127.0.0.1:80", "127.0.0.1:87900", "",
                           "localhost.evil.example:8790", "127.0.0.1:8790@evil.example"}) {
    RawRequest raw = good();
    raw.hosts = {host};
    EXPECT_EQ(statusOf(raw), 421) << host;
  }
}

TEST(GateTest, TakesAHostWithoutPortOnlyOnPort80) {
  RawRequest raw = good();
  raw.hosts = {"localhost"};

  EXPECT_EQ(statusOf(raw, 80), 0);
  EXPECT_EQ(statusOf(raw, 8790), 421);
}

TEST(GateTest, WantsExactlyOneHost) {
  RawRequest none = good();
  none.hosts.clear();
  RawRequest two = good();
  two.hosts.push_back("127.0.0.1:8790");

  EXPECT_EQ(statusOf(none), 400);
  EXPECT_EQ(statusOf(two), 400);
}

TEST(GateTest, LetsOnlyItsOwnPagesAsk) {
  RawRequest own = good();
  own.origins = {"http://localhost:8790"};
  EXPECT_EQ(statusOf(own), 0);

  for (const char* origin : {"https://localhost:8790", "http://evil.example", "null", "",
                             "http://localhost:8791", "http://"}) {
    RawRequest raw = good();
    raw.origins = {origin};
    EXPECT_EQ(statusOf(raw), 403) << origin;
  }
}

TEST(GateTest, LetsOnlyReadWithoutTheToken) {
  for (const char* method : {"GET", "HEAD"}) {
    RawRequest raw = good();
    raw.method = method;
    EXPECT_EQ(statusOf(raw), 0) << method;
  }
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "get", "X"}) {
    RawRequest raw = good();
    raw.method = method;
    EXPECT_EQ(statusOf(raw), 401) << method;
    raw.authorizations = {std::string("Bearer ") + kToken};
    EXPECT_EQ(statusOf(raw), 0) << method;
  }
}

TEST(GateTest, RefusesAnythingButTheToken) {
  const std::string token = kToken;
  const std::vector<std::vector<std::string>> wrong = {
      {""},
      {"Bearer"},
      {"Bearer "},
      {token},
      {"Basic " + token},
      {"Bearer " + token + "0"},
      {"Bearer " + token.substr(1)},
      {"Bearer 1" + token.substr(1)},
      {"Bearer " + token, "Bearer " + token},
  };
  for (const auto& authorizations : wrong) {
    RawRequest raw = good();
    raw.method = "POST";
    raw.authorizations = authorizations;
    EXPECT_EQ(statusOf(raw), 401) << authorizations.front();
  }
}

TEST(GateTest, KnowsTheSchemeInAnyCase) {
  RawRequest raw = good();
  raw.method = "POST";
  raw.authorizations = {std::string("bearer ") + kToken};

  EXPECT_EQ(statusOf(raw), 0);
}

TEST(GateTest, ChangesNothingWhenItHasNoToken) {
  RawRequest raw = good();
  raw.method = "POST";
  raw.authorizations = {"Bearer "};

  const auto checked = Gate(8790, {}, "").check(raw);

  const auto* problem = std::get_if<Problem>(&checked);
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->status, 401);
}

TEST(GateTest, AsksForTheTokenOfItsOwnPages) {
  RawRequest raw = good();
  raw.method = "POST";
  raw.origins = {"http://127.0.0.1:8790"};

  EXPECT_EQ(statusOf(raw), 401);
}

TEST(GateTest, AsksForTheTokenBeforeItLooksAtAddressAndContent) {
  RawRequest target = good();
  target.method = "POST";
  target.target = "/%";
  RawRequest body = good();
  body.method = "POST";
  body.contentLengths = {"1048577"};

  EXPECT_EQ(statusOf(target), 401);
  EXPECT_EQ(statusOf(body), 401);
}

TEST(GateTest, NeverShowsTheTokenButSaysWhereItIs) {
  RawRequest raw = good();
  raw.method = "POST";
  raw.authorizations = {"Bearer wrong"};

  const auto checked = Gate(8790, {}, kToken).check(raw);

  const std::string detail = std::get<Problem>(checked).detail;
  EXPECT_NE(detail.find("var/token of the agent's home"), std::string::npos) << detail;
  EXPECT_EQ(detail.find(kToken), std::string::npos) << detail;
}

TEST(GateTest, RefusesWhatIsTooLarge) {
  RawRequest target = good();
  target.target = "/" + std::string(8 * 1024, 'a');
  RawRequest headers = good();
  headers.headerBytes = 33 * 1024;
  RawRequest body = good();
  body.contentLengths = {"1048577"};

  EXPECT_EQ(statusOf(target), 414);
  EXPECT_EQ(statusOf(headers), 431);
  EXPECT_EQ(statusOf(body), 413);
}

TEST(GateTest, RefusesWhatHasADoubtfulEnd) {
  using Texts = std::vector<std::string>;
  const struct {
    Texts lengths;
    Texts codings;
    const char* version;
    int status;
  } cases[] = {
      {{"5"}, {}, "HTTP/1.1", 0},
      {{"5"}, {}, "HTTP/1.0", 0},
      {{}, {"chunked"}, "HTTP/1.1", 0},
      {{}, {"Chunked"}, "HTTP/1.1", 0},
      {{"5", "6"}, {}, "HTTP/1.1", 400},
      {{"5", "5"}, {}, "HTTP/1.1", 400},
      {{"5, 5"}, {}, "HTTP/1.1", 400},
      {{"+5"}, {}, "HTTP/1.1", 400},
      {{"-5"}, {}, "HTTP/1.1", 400},
      {{"0x5"}, {}, "HTTP/1.1", 400},
      {{""}, {}, "HTTP/1.1", 400},
      {{"99999999999999999999999"}, {}, "HTTP/1.1", 413},
      {{"5"}, {"chunked"}, "HTTP/1.1", 400},
      {{}, {"chunked"}, "HTTP/1.0", 400},
      {{}, {"gzip"}, "HTTP/1.1", 501},
      {{}, {"gzip, chunked"}, "HTTP/1.1", 501},
      {{}, {"chunked", "chunked"}, "HTTP/1.1", 501},
      {{}, {""}, "HTTP/1.1", 501},
  };
  for (const auto& each : cases) {
    RawRequest raw = good();
    raw.contentLengths = each.lengths;
    raw.transferEncodings = each.codings;
    raw.version = each.version;
    EXPECT_EQ(statusOf(raw), each.status)
        << testing::PrintToString(each.lengths) << testing::PrintToString(each.codings);
  }
}

TEST(GateTest, RefusesMalformedHeadersBeforeItLooksAtThem) {
  RawRequest raw = good();
  raw.hosts = {"evil.example"};
  raw.malformed = "A header is wrong.";

  EXPECT_EQ(statusOf(raw), 400);
}

TEST(GateTest, GoesByTheAuthorityOfAnAbsoluteTarget) {
  RawRequest own = good();
  own.target = "http://localhost:8790/api/v1/agent?x=1";
  own.hosts = {"evil.example"};
  RawRequest foreign = good();
  foreign.target = "http://evil.example/api/v1/agent";
  RawRequest hidden = good();
  hidden.target = "http://127.0.0.1:8790@evil.example/";
  RawRequest noHost = own;
  noHost.hosts.clear();

  const auto checked = Gate(8790, {}, kToken).check(own);

  const auto* request = std::get_if<Request>(&checked);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->target.path, "/api/v1/agent");
  EXPECT_EQ(request->target.query, "x=1");
  EXPECT_EQ(statusOf(foreign), 421);
  EXPECT_EQ(statusOf(hidden), 421);
  EXPECT_EQ(statusOf(noHost), 400);
}

TEST(GateTest, LetsOtherSitesNoMoreThanLinkToIt) {
  const struct {
    const char* method;
    const char* site;
    const char* mode;
    const char* destination;
    int status;
  } cases[] = {
      {"GET", "same-origin", "cors", "empty", 0},
      {"POST", "same-origin", "cors", "empty", 0},
      {"GET", "none", "navigate", "document", 0},
      {"GET", "cross-site", "navigate", "document", 0},
      {"GET", "cross-site", "navigate", "iframe", 403},
      {"GET", "cross-site", "no-cors", "image", 403},
      {"GET", "cross-site", "cors", "empty", 403},
      {"GET", "same-site", "no-cors", "script", 403},
      {"GET", "cross-site", "", "", 403},
      {"POST", "cross-site", "navigate", "document", 403},
      {"POST", "same-site", "cors", "empty", 403},
      {"DELETE", "cross-site", "cors", "empty", 403},
  };
  for (const auto& each : cases) {
    RawRequest raw = good();
    raw.method = each.method;
    raw.authorizations = {std::string("Bearer ") + kToken};
    raw.fetchSite = each.site;
    raw.fetchMode = each.mode;
    raw.fetchDestination = each.destination;
    EXPECT_EQ(statusOf(raw), each.status)
        << each.method << ' ' << each.site << ' ' << each.mode << ' ' << each.destination;
  }
}

TEST(GateTest, RefusesATargetThatIsNotWellFormed) {
  RawRequest raw = good();
  raw.target = "/%";

  EXPECT_EQ(statusOf(raw), 400);
}

}  // namespace
}  // namespace fw::http
