#pragma once

#include <functional>

#include "install/worker_link.h"
#include "win32/scoped_handle_win.h"
#include "win32/windows_win.h"

namespace lumiset {

// The installation worker's thread: runs one job with a WorkerLink between
// it and the progress page that watches it. The link is finished when the
// job returns. It runs at the
// normal priority: a deployment that keeps the machine busy must not
// starve it.
class WorkerHost {
 public:
  using Job = std::function<void(WorkerLink& link)>;

  WorkerHost() = default;
  WorkerHost(const WorkerHost&) = delete;
  WorkerHost& operator=(const WorkerHost&) = delete;
  // Joins a job still running (see Join).
  ~WorkerHost() { Join(); }

  // Starts the job; once it has ended, `message` is posted to `notify`
  // (when given). False when no thread can be made: the link is then
  // finished at once and the job never runs.
  bool Start(Job job, HWND notify = nullptr, UINT message = 0);
  WorkerLink& link() { return link_; }
  // The worker's thread, signalled when the job has ended; null before
  // Start and after Join.
  HANDLE thread() const { return thread_.get(); }
  // Waits for the job to end. One still running is asked to stop, and any
  // prompt it raises meanwhile is answered with Abort Setup.
  void Join();

 private:
  static DWORD WINAPI Entry(LPVOID host);

  Job job_;
  HWND notify_ = nullptr;
  UINT message_ = 0;
  WorkerLink link_;
  ScopedKernelHandle thread_;
};

}  // namespace lumiset
