/*
 * Carries out HTTP transfers with one blocking libcurl routine, which a synchronous request runs
 * on the caller's thread and an asynchronous one on a detached thread. The asynchronous result is
 * posted to the main run loop. Request object, worker and posted task share a state with the
 * callback and a cancel flag, which is checked during the transfer, after it and again just before
 * the callback.
 */
#include "platform/http/http.h"

#include <curl/curl.h>

#include <mutex>
#include <thread>

#include "platform/cf/run_loop.h"

namespace http {

// `done` is set before the worker starts and not changed afterwards, so only the flag has to be
// atomic.
struct AsyncRequest::State {
  std::atomic<bool> cancelled{false};
  Done done;
};

namespace {

// Curl may deliver a body in many pieces, and takes a returned count other than the one it passed
// as a write error.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A nonzero return makes curl abort the transfer. The pointer is null for synchronous requests,
// which cannot be cancelled.
int Progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancelled && static_cast<std::atomic<bool>*>(cancelled)->load() ? 1
                                                                         : 0;
}

Response Perform(const Request& request, std::atomic<bool>* cancelled) {
  static std::once_flag init;
  // Several workers may get here first at the same time; the global set-up must run once, before
  // any handle is made.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Response response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "no curl handle";
    return response;
  }
  // A header name with nothing after the colon tells curl to leave out the header it would add
  // itself.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& line : request.headers)
    headers = curl_slist_append(headers, line.c_str());
  // Whole seconds, at least one: 0.5 becomes 1 and 2.9 becomes 2. A zero would select curl's
  // default connect time-out and switch the idle check off.
  const long seconds =
      request.timeout < 1 ? 1 : static_cast<long>(request.timeout);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Keeps curl from using signals, which do not suit transfers on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  // Curl calls the progress function, and so notices a cancel, only with this option off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
  if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Curl keeps the pointer without copying, so the body must outlive the transfer. The explicit
    // size lets zero bytes through.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    const char* type = nullptr;
    // The string belongs to the handle and has to be copied before the clean-up.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK &&
        type)
      response.content_type = type;
    response.ok = response.status >= 200 && response.status < 300;
    if (!response.ok)
      response.error = "status " + std::to_string(response.status);
  } else {
    response.error = curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

}  // namespace

Response SendSync(const Request& request) {
  return Perform(request, nullptr);
}

AsyncRequest::AsyncRequest(Request request, Done done)
    : state_(std::make_shared<State>()) {
  state_->done = std::move(done);
  cf::RunLoop* loop = cf::RunLoop::Main();
  // The worker owns a share of the state, so that a cancelled request may
  // finish after its object is gone.
  std::thread([state = state_, loop, request = std::move(request)] {
    Response response = Perform(request, &state->cancelled);
    if (state->cancelled)
      return;
    loop->Post([state, response = std::move(response)] {
      // The object may have been destroyed between the post and this task. Both run on the main
      // thread, so no callback can start after the destructor.
      if (!state->cancelled)
        state->done(response);
    });
  }).detach();
}

AsyncRequest::~AsyncRequest() {
  // Does not wait for the worker, which sees the flag at its next progress call.
  state_->cancelled = true;
}

}  // namespace http
