/*
 * A background thread samples the device's glance while at least one listener is counted, and only
 * when the device lock can be taken without waiting and the link reports no loss. Samples go into
 * a deque, which is trimmed to trend_span, and sample_count_ rises with each one; Next waits on
 * that count to hand a newer sample to a page. Listen changes the listener count and wakes the
 * thread. Stop sets stopping_, wakes every waiter and joins; the destructor calls it.
 */
#include "ddhost/web_trend.h"

#include <algorithm>

namespace kvx::ddhost {

using host::Json;

namespace {

// Wall-clock milliseconds, so each sample's "t" and the trimming cut-off in Run come from the same
// clock.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One sample of the glance `info`.
Json Sample(Json info) {
  Json s = Json::object();
  s["t"] = NowMs();
  // Takes the first member of info[key]["value"] when that is a non-empty object, else null; e.g.
  // {"value":{"x":12.5}} gives 12.5.
  auto value = [&](const char* key) {
    const Json& v = info[key];
    return v.is_object() && v["value"].is_object() && !v["value"].empty() ? v["value"].begin().value()
                                                                          : Json(nullptr);
  };
  auto unit = [&](const char* key) {
    const Json& v = info[key];
    return v.is_object() ? v["unit"] : Json(nullptr);
  };
  s["pv"] = value("primaryValue");
  s["pvUnit"] = unit("primaryValue");
  s["current"] = value("loopCurrent");
  s["percent"] = value("percentOfRange");
  return s;
}

}  // namespace

TrendSampler::TrendSampler(std::timed_mutex& device, host::HartLink& link, std::function<Json()> read_info,
                           WebTimes times)
    : device_(device), link_(link), read_info_(std::move(read_info)), times_(times) {
  sampler_ = std::thread([this] { Run(); });
}

TrendSampler::~TrendSampler() { Stop(); }

void TrendSampler::Stop() {
  {
    std::lock_guard lock(trend_mutex_);
    stopping_ = true;
  }
  trend_changed_.notify_all();
  if (sampler_.joinable()) sampler_.join();
}

void TrendSampler::Run() {
  std::unique_lock lock(trend_mutex_);
  while (!stopping_) {
    // With no listener the thread sleeps here and takes no sample.
    trend_changed_.wait(lock, [&] { return stopping_ || listeners_ > 0; });
    if (stopping_) break;
    // The trend mutex is released during the device read, so History, Next and Listen are not held
    // up by a slow link.
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    std::optional<Json> sample;
    {
      // A running method has the device: no sample then.
      std::unique_lock device(device_, std::try_to_lock);
      if (device.owns_lock()) link_.ForgetExchanges();
      if (device.owns_lock() && link_.lost().empty()) {
        try {
          sample = Sample(read_info_());
        } catch (const std::exception&) {
          sample.reset();
        }
      }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    lock.lock();
    if (sample) {
      samples_.push_back(std::move(*sample));
      ++sample_count_;
      // Samples older than trend_span are dropped from the front; with a span of 600000 ms, every
      // sample whose t is below now − 600000 goes.
      const std::int64_t oldest =
          NowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(times_.trend_span).count();
      while (!samples_.empty() && samples_.front()["t"].get<std::int64_t>() < oldest) samples_.pop_front();
      // Wakes the Next callers waiting for sample_count_ to pass their `seen`.
      trend_changed_.notify_all();
    }
    // A slow link is not kept busy by the trend: at least twice the time
    // of a sample passes between two.
    const auto pause = std::max<std::chrono::steady_clock::duration>(times_.trend_period, took * 2);
    trend_changed_.wait_for(lock, pause, [&] { return stopping_; });
  }
}

Json TrendSampler::History() {
  std::lock_guard lock(trend_mutex_);
  Json j = Json::array();
  for (const auto& s : samples_) j.push_back(s);
  return j;
}

std::optional<Json> TrendSampler::Next(std::uint64_t& seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(trend_mutex_);
  // A `seen` of 0 starts from the current count, so only a sample taken after this call is
  // returned.
  if (seen == 0) seen = sample_count_;
  if (!trend_changed_.wait_for(lock, timeout, [&] { return stopping_ || sample_count_ > seen; }) || stopping_)
    return std::nullopt;
  seen = sample_count_;
  // Only the newest sample is returned; if several arrived meanwhile, `seen` jumps past the ones
  // in between.
  return samples_.empty() ? std::nullopt : std::optional<Json>(samples_.back());
}

void TrendSampler::Listen(int delta) {
  {
    std::lock_guard lock(trend_mutex_);
    listeners_ += delta;
  }
  trend_changed_.notify_all();
}

}  // namespace kvx::ddhost
