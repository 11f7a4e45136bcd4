#pragma once
// A queue of text pieces from several producer threads to one consumer, closed once every
// producer has finished.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zv::runtime {

class ChunkChannel {
 public:
  explicit ChunkChannel(int producers) : producers_(producers) {}

  // Queues the pieces of one output together: no other producer's piece comes between them.
  void send(std::vector<std::string> pieces);
  // A producer is done; the channel closes when the last one is.
  void producer_done();

  enum class Received { Message, TimedOut, Closed };
  // Waits up to `timeout` for the next piece. Closed only once nothing is left queued.
  Received receive_for(std::chrono::milliseconds timeout, std::string& out);
  std::deque<std::string> take_all();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  int producers_;
};

}  // namespace zv::runtime
