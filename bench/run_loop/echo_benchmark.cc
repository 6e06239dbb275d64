// Round trips of 64-byte messages over a loopback TCP connection, echoed by
// one run-loop thread through socket streams, and by a plain thread with
// blocking calls. Prints the loop's figure as a share of the blocking one.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "benchmark/benchmark.h"
#include "platform/cf/run_loop.h"
#include "platform/cf/socket_stream.h"
#include "platform/cf/test_util.h"

namespace cf {
namespace {

// Compares two echo servers, each on its own thread and driven by the same client round trip over
// a fresh loopback connection. In the run-loop case, stream events fill a buffer and drain it back
// to the socket; in the blocking case, a thread alternates recv and send. Both report items per
// second of wall-clock time. The reporter collects those rates by benchmark name as results print,
// and main divides them once the runs are over.
constexpr size_t kMessage = 64;

// Sends one message and waits for all of it to come back.
void RoundTrip(int fd, char* buffer) {
  send(fd, buffer, kMessage, 0);
  size_t got = 0;
  // TCP may return the message in pieces: after 40 bytes, the next recv asks for at most 24.
  while (got < kMessage) {
    ssize_t n = recv(fd, buffer + got, kMessage - got, 0);
    if (n <= 0)
      return;
    got += n;
  }
}

// Echoes everything it reads on its own loop until stopped.
class LoopEcho {
 public:
  explicit LoopEcho(int fd) {
    std::promise<RunLoop*> started;
    thread_ = std::thread([this, fd, &started] {
      RunLoop* loop = RunLoop::Current();
      streams_ = CreateStreamPairWithSocket(fd);
      streams_.read->SetClient(kStreamHasBytesAvailable,
                               [this](StreamEvent) { Echo(); });
      streams_.write->SetClient(kStreamCanAcceptBytes,
                                [this](StreamEvent) { Flush(); });
      for (Stream* stream : {static_cast<Stream*>(streams_.read.get()),
                             static_cast<Stream*>(streams_.write.get())}) {
        stream->Schedule(loop, {kDefaultMode});
        stream->Open();
      }
      started.set_value(loop);
      loop->Run();
      streams_ = {};
    });
    // Blocks until the thread has opened both streams and published its loop, so the destructor
    // and passes() have a loop to use.
    loop_ = started.get_future().get();
  }
  ~LoopEcho() {
    loop_->Stop();
    thread_.join();
  }
  uint64_t passes() const { return loop_->pass_count(); }

 private:
  void Echo() {
    char buffer[4096];
    while (streams_.read->HasBytesAvailable()) {
      long n = streams_.read->Read(buffer, sizeof(buffer));
      pending_.insert(pending_.end(), buffer, buffer + n);
    }
    Flush();
  }
  // Runs after each read and again when the socket can take more. Unsent bytes stay at the front
  // of pending_: if 40 of 64 are written, 24 wait for the next pass or event.
  void Flush() {
    while (!pending_.empty() && streams_.write->CanAcceptBytes()) {
      long n = streams_.write->Write(pending_.data(), pending_.size());
      if (n <= 0)
        return;
      pending_.erase(pending_.begin(), pending_.begin() + n);
    }
  }

  std::thread thread_;
  RunLoop* loop_ = nullptr;
  StreamPair streams_;
  std::vector<char> pending_;
};

void BM_RunLoopEcho(benchmark::State& state) {
  auto [accepted, client] = LoopbackConnection();
  char buffer[kMessage] = {};
  {
    LoopEcho echo(accepted);
    // An uncounted round trip, so that the passes spent opening the streams stay out of
    // passes_per_message.
    RoundTrip(client, buffer);
    uint64_t passes = echo.passes();
    for (auto _ : state)
      RoundTrip(client, buffer);
    state.counters["passes_per_message"] = benchmark::Counter(
        static_cast<double>(echo.passes() - passes) / state.iterations());
  }
  state.SetItemsProcessed(state.iterations());
  close(client);
}
BENCHMARK(BM_RunLoopEcho)->UseRealTime();

void BM_BlockingEcho(benchmark::State& state) {
  auto [accepted, client] = LoopbackConnection();
  // Clears the status flags, O_NONBLOCK among them; on a non-blocking socket recv would fail when
  // no data was waiting and end the echo loop.
  fcntl(accepted, F_SETFL, 0);
  std::thread echo([fd = accepted] {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0)
      send(fd, buffer, n, MSG_NOSIGNAL);
  });
  char buffer[kMessage] = {};
  for (auto _ : state)
    RoundTrip(client, buffer);
  state.SetItemsProcessed(state.iterations());
  // Makes the echo thread's recv return 0, which ends its loop; without it the join would wait
  // forever.
  shutdown(client, SHUT_WR);
  echo.join();
  close(accepted);
  close(client);
}
BENCHMARK(BM_BlockingEcho)->UseRealTime();

// Keeps the round trips per second of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end())
        rates_[run.benchmark_name()] = it->second;
    }
  }
  std::map<std::string, double> rates_;
};

}  // namespace
}  // namespace cf

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  cf::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // UseRealTime adds the "/real_time" suffix to the name. A benchmark that was filtered out reads
  // as 0 here, and the ratio is then skipped.
  double loop = reporter.rates_["BM_RunLoopEcho/real_time"];
  double blocking = reporter.rates_["BM_BlockingEcho/real_time"];
  if (loop > 0 && blocking > 0) {
    printf(
        "run-loop echo: %.0f round trips/s, blocking echo: %.0f/s, "
        "ratio %.2f\n",
        loop, blocking, loop / blocking);
  }
  return 0;
}
