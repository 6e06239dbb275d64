/*
 * Sends real requests to a loopback server whose answer each test sets, and checks how statuses
 * are judged, which bytes go out, and on which loop, if at all, an asynchronous callback runs.
 */
#include "platform/http/http.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/test_util.h"
#include "tests/http/loopback_http_server.h"

namespace http {
namespace {

TEST(HttpTest, OnlyTwoHundredsSucceed) {
  http_test::LoopbackHttpServer server;
  const struct {
    int status;
    bool ok;
  } cases[] = {{200, true}, {204, true}, {404, false}, {500, false}};
  for (const auto& c : cases) {
    server.SetAnswer(c.status, "text");
    Response response = SendSync({server.base_url() + "/page", "", {}, 5});
    EXPECT_EQ(response.ok, c.ok) << c.status;
    EXPECT_EQ(response.status, c.status);
  }
  // Nobody listening.
  Response refused = SendSync({"http://127.0.0.1:1/", "", {}, 5});
  // Without a connection there is no status, so it keeps its initial 0 and the error text is
  // curl's own.
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.empty());
}

TEST(HttpTest, PostSendsTheBodyAsItStands) {
  http_test::LoopbackHttpServer server;
  server.SetAnswer(200, "ID");
  // The explicit length keeps the zero byte in the middle from ending the string. At 14 it also
  // takes in the literal's closing zero: 4 + 2 + 1 + 6 + 1.
  std::string body("part\r\n\0binary", 14);
  Response response =
      SendSync({server.base_url() + "/up", body, {"X-Kind: test"}, 5});
  EXPECT_TRUE(response.ok);
  EXPECT_EQ(response.body, "ID");
  ASSERT_EQ(server.received().size(), 1u);
  const auto requests = server.received();
  const auto& received = requests[0];
  // Position 0 means that the request line opens the head, not merely that it occurs in it.
  EXPECT_EQ(received.head.find("POST /up HTTP/1.1\r\n"), 0u);
  EXPECT_NE(received.head.find("X-Kind: test\r\n"), std::string::npos);
  EXPECT_EQ(received.head.find("Expect:"), std::string::npos);
  EXPECT_EQ(received.body, body);
}

TEST(HttpTest, AsyncAnswersOnTheMainLoopUnlessCancelled) {
  cf::RunLoop* loop = cf::RunLoop::Main();
  http_test::LoopbackHttpServer server;
  server.SetAnswer(200, "2.1");
  std::string answer;
  AsyncRequest request({server.base_url() + "/v", "", {}, 5},
                       [&](const Response& response) {
                         EXPECT_EQ(cf::RunLoop::Current(), loop);
                         answer = response.body;
                       });
  ASSERT_TRUE(cf::RunUntil(loop, [&] { return !answer.empty(); }));
  EXPECT_EQ(answer, "2.1");

  bool called = false;
  server.Hold();
  auto cancelled = std::make_unique<AsyncRequest>(
      Request{server.base_url() + "/v", "", {}, 5},
      [&](const Response&) { called = true; });
  // The server's list still holds the first request, so a count of 2 means that the second has
  // arrived while its answer is held back.
  ASSERT_TRUE(
      cf::RunUntil(loop, [&] { return server.received().size() == 2; }));
  // Destroyed before the answer is released, so the cancel flag is set by the time the worker
  // could complete the transfer.
  cancelled.reset();
  server.Release();
  cf::RunPendingPasses(loop);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace http
