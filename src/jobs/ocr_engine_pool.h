// Text recognition engines for workers running at once: a worker borrows one for a page and gives
// it back, so that no two threads share an engine and an engine's start (its language model) is
// paid once per worker rather than once per page.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/page_ocr.h"

namespace folivant {

class OcrEnginePool {
 public:
  // Makes an engine, or gives null with the reason.
  using Factory = std::function<std::unique_ptr<pdf::OcrEngine>(std::string& error)>;

  // `first` is made by the caller up front, so that a missing language is found before any work
  // starts; later engines are made on demand.
  OcrEnginePool(Factory factory, std::unique_ptr<pdf::OcrEngine> first);

  // Returns the engine to the pool when it goes out of scope.
  class Lease {
   public:
    Lease(OcrEnginePool& pool, std::unique_ptr<pdf::OcrEngine> engine)
        : pool_(pool), engine_(std::move(engine)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    pdf::OcrEngine* get() const { return engine_.get(); }

   private:
    OcrEnginePool& pool_;
    std::unique_ptr<pdf::OcrEngine> engine_;
  };

  // An idle engine, or a new one; the lease holds null (and `error` the reason) when none can be
  // made.
  Lease borrow(std::string& error);

 private:
  Factory factory_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pdf::OcrEngine>> idle_;
};

}  // namespace folivant
