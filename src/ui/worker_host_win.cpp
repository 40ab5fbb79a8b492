#include "ui/worker_host_win.h"

namespace lumiset {
namespace {

// How often a waiting thread looks at the worker.
constexpr DWORD kPollMs = 50;

}  // namespace

bool WorkerHost::Start(Job job, HWND notify, UINT message) {
  if (thread_) return false;
  job_ = std::move(job);
  notify_ = notify;
  message_ = message;
  thread_.Reset(CreateThread(nullptr, 0, Entry, this, 0, nullptr));
  if (!thread_) {
    link_.Finish();
    return false;
  }
  return true;
}

DWORD WINAPI WorkerHost::Entry(LPVOID param) {
  auto* host = static_cast<WorkerHost*>(param);
  host->job_(host->link_);
  // The host joins this thread before it goes away, so its members may be
  // read here after the link is finished.
  HWND notify = host->notify_;
  const UINT message = host->message_;
  host->link_.Finish();
  if (notify) PostMessageW(notify, message, 0, 0);
  return 0;
}

void WorkerHost::Join() {
  if (!thread_) return;
  if (!link_.finished()) {
    link_.RequestStop();
    while (WaitForSingleObject(thread_.get(), kPollMs * 2) == WAIT_TIMEOUT) {
      link_.Answer(PromptAnswer::kAbort);
    }
  } else {
    // Finishing is the worker's last write; only its return is left.
    WaitForSingleObject(thread_.get(), INFINITE);
  }
  thread_.Reset();
}

}  // namespace lumiset
