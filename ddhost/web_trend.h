// The trend of `ddhost web`: while a page listens, the device's header data
// (primary value, loop current, percent of range) are read about once a
// second and kept for the last minutes. A running method has the device:
// no sample then; and a slow link is not kept busy by the trend.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "ddhost/web_times.h"
#include "host/link/hart_link.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

class TrendSampler {
 public:
  // `device`: the lock of the session and the link; `read_info`: the
  // device at a glance as JSON (`ddhost info --json`), read with it held.
  TrendSampler(std::timed_mutex& device, host::HartLink& link, std::function<host::Json()> read_info,
               WebTimes times);
  ~TrendSampler();
  TrendSampler(const TrendSampler&) = delete;
  TrendSampler& operator=(const TrendSampler&) = delete;

  // The samples kept; and a wait for the next one (nothing on stop or when
  // `timeout` passed). While a listener is counted, samples are taken.
  host::Json History();
  std::optional<host::Json> Next(std::uint64_t& seen, std::chrono::milliseconds timeout);
  void Listen(int delta);

  // Stops the sampling and waits for it.
  void Stop();

 private:
  void Run();

  std::timed_mutex& device_;
  host::HartLink& link_;
  std::function<host::Json()> read_info_;
  WebTimes times_;
  std::mutex trend_mutex_;
  std::condition_variable trend_changed_;
  std::deque<host::Json> samples_;
  std::uint64_t sample_count_ = 0;
  int listeners_ = 0;
  bool stopping_ = false;
  std::thread sampler_;
};

}  // namespace kvx::ddhost
