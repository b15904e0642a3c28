# Folivant: make run (install, build, start) and make test (install, build, run every test).
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
FUZZ_SMOKE_SECONDS ?= 20

# Debian 12 packages the build, the tests, the sanitizer build, the fuzzers and the benchmarks need.
DEB_PACKAGES := cmake ninja-build g++ clang-14 libclang-rt-14-dev \
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libgtest-dev libbenchmark-dev \
  libcli11-dev nlohmann-json3-dev libexif-dev libopencv-imgproc-dev \
  libqpdf-dev qpdf libtesseract-dev tesseract-ocr-eng poppler-utils libfreetype-dev \
  qt6-base-dev qt6-svg-dev fonts-dejavu-core xvfb xauth \
  parallel dpkg-dev appstream desktop-file-utils libjpeg-turbo-progs

.PHONY: all deps build run screenshot samples test test-unit test-asan test-tsan fuzz fuzz-build fuzz-smoke bench package clean

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages; run as root:"; \
	    echo "  apt-get update && apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The desktop program is part of every main build, also in a build folder configured without it.
build: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DFOLIVANT_DESKTOP=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Starts the desktop program on the sample photographs (pages go to samples/documents).
run: build
	$(BUILD)/src/platform/qt/folivant samples

# Remakes the synthetic photographs of samples/.
samples: build
	$(BUILD)/src/platform/qt/folivant-sample-photos samples

# The program under a virtual display on a copy of samples/: previews a photograph, shows its page
# view and the magnifier during a corner drag, processes them all, and leaves
# folivant-main-window.png, folivant-treatments.png, folivant-page-view.png,
# folivant-magnifier.png and folivant-processing.png in $(BUILD)/.
SCREENSHOTS := $(addprefix $(BUILD)/folivant-,main-window.png treatments.png page-view.png magnifier.png processing.png)
screenshot: build
	rm -rf $(BUILD)/screenshot-samples && cp -r samples $(BUILD)/screenshot-samples
	rm -f $(SCREENSHOTS)
	FOLIVANT_SCREENSHOT_DIR=$(abspath $(BUILD)) xvfb-run -a -s "-screen 0 1280x800x24" \
	  $(BUILD)/src/platform/qt/folivant $(BUILD)/screenshot-samples
	@ls $(SCREENSHOTS)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOLIVANT_SANITIZE=ON \
	  -DFOLIVANT_BENCH=OFF

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The threaded code (jobs, the command line on them, the text recognition in its workers) under
# ThreadSanitizer.
TSAN_TESTS := job_runner_test output_names_test transform_job_test scan_job_test preview_load_test \
  batch_cli_test batch_robustness_test pdf_output_test run_pdf_test

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFOLIVANT_TSAN=ON \
	  -DFOLIVANT_BENCH=OFF

test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS) folivant-batch
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '^(JobRunner|OutputNames|TransformJob|ScanJob|ReanalyseJob|PreviewLoad|BatchOptions|BatchCli|BatchRobustness|PdfOcr|RunPdf)Test\.'

$(FUZZ_BUILD)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVANT_FUZZ=ON -DFOLIVANT_BENCH=OFF

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# A short run of every reader's fuzzer from the corpus seeds, so that CI catches a regression.
fuzz-smoke: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The unit tests run last so that their summary closes the output.
test: fuzz-smoke test-asan test-tsan test-unit

# The whole-process measure runs last, so that its ratios close the output: folivant-batch against
# the JPEG library's own djpeg and cjpeg (libjpeg-turbo-progs), timed from outside.
bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVANT_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=1 || exit 1; done
	@echo "== $(BUILD)/bench/whole_process"; $(BUILD)/bench/whole_process $(BUILD)/folivant-batch

# The Debian package (folivant_VERSION_ARCH.deb in $(PACKAGE_BUILD)/): the programs, their modules
# in the multiarch library folder, manual pages, bash completion, desktop file, icons and AppStream
# data, built for /usr in a folder of its own without tests or benchmarks.
$(PACKAGE_BUILD)/build.ninja:
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=/usr -DFOLIVANT_TESTS=OFF -DFOLIVANT_BENCH=OFF -DFOLIVANT_DESKTOP=ON

package: deps $(PACKAGE_BUILD)/build.ninja
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack
	@ls $(PACKAGE_BUILD)/folivant_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
