#include "jobs/ocr_engine_pool.h"

namespace folivant {

OcrEnginePool::OcrEnginePool(Factory factory, std::unique_ptr<pdf::OcrEngine> first)
    : factory_(std::move(factory)) {
  if (first) idle_.push_back(std::move(first));
}

OcrEnginePool::Lease::~Lease() {
  if (!engine_) return;
  std::lock_guard lock(pool_.mutex_);
  try {
    pool_.idle_.push_back(std::move(engine_));
  } catch (const std::bad_alloc&) {
    // The engine is let go instead; a later page makes a new one.
  }
}

OcrEnginePool::Lease OcrEnginePool::borrow(std::string& error) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<pdf::OcrEngine> engine = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(engine));
    }
  }
  // Made outside the lock: loading a model takes a while and other workers may return engines.
  return Lease(*this, factory_(error));
}

}  // namespace folivant
