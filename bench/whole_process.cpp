// The user's cost of one photograph, timed from outside as whole processes, start-up included, on
// a generated 12 MP JPEG photograph of a sheet in perspective:
//   1. `folivant-batch process` (A4, 300 DPI, gray, Documentation, one page, one worker) against
//      the codec floor: `djpeg` decoding the photograph, then `cjpeg -quality 85 -sample 1x1`
//      encoding the page it made (read back into a PPM beforehand, so that the floor is the codec
//      alone and makes the same kind of file: three components, 4:4:4);
//   2. `folivant-batch detect` against `djpeg` alone;
//   3. eight such photographs processed with two workers against one;
//   4. the peak resident memory of `folivant-batch process` on one photograph.
// The two sides of a ratio run in turn, A B A B ..., and each ratio is taken pair by pair, so that
// a change in the machine's speed during the run moves both; 1 and 2 run pinned to one processor.
// Every figure is a median, printed with its min-max spread; the ratios come last.
//
// The scaling figure takes more pairs than the others (15 unless --scaling-pairs says otherwise):
// a run of eight photographs with two workers depends on the second processor staying free for
// all of it, and its ratio wanders far more from pair to pair than the pinned ones. Its
// processor-time ratio, two workers over one, tells apart work added by running two at once
// (shared memory traffic, waits) from a processor that was simply busy elsewhere.
//
// usage: whole_process FOLIVANT_BATCH [--runs N] [--scaling-pairs N] [--keep DIR]
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image/jpeg_codec.h"

extern char** environ;

namespace folivant {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Command = std::vector<std::string>;

// One finished child: wall seconds from just before the start to just after it was reaped, and the
// kernel's accounting of it.
struct Run {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;
  bool ok = false;
};

// Runs `command` with its output streams thrown away.
Run runCommand(const Command& command) {
  std::vector<char*> argv;
  std::vector<std::string> args = command;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  Run run;
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.peakKb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Several commands one after the other, timed as one: the floor's decode then encode.
Run runCommands(const std::vector<Command>& commands) {
  Run total;
  total.ok = true;
  for (const Command& command : commands) {
    const Run run = runCommand(command);
    total.wall += run.wall;
    total.cpu += run.cpu;
    total.peakKb = std::max(total.peakKb, run.peakKb);
    total.ok = total.ok && run.ok;
  }
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
  double median, min, max;
};

Spread spreadOf(const std::vector<double>& values) {
  return {median(values), *std::min_element(values.begin(), values.end()),
          *std::max_element(values.begin(), values.end())};
}

// A and B in turn after one unmeasured run of each; `prepare` runs before every run (clearing the
// output folder), outside the timing.
struct Pairing {
  std::vector<double> a, b, ratio, cpuRatio;
  long peakKbA = 0, peakKbB = 0;
  bool ok = true;
};

Pairing alternate(int32_t runs, const std::function<void()>& prepare,
                  const std::function<Run()>& runA, const std::function<Run()>& runB) {
  Pairing pairing;
  prepare();
  pairing.ok = runA().ok && runB().ok;
  for (int32_t i = 0; i < runs && pairing.ok; ++i) {
    prepare();
    const Run a = runA();
    prepare();
    const Run b = runB();
    pairing.ok = a.ok && b.ok;
    pairing.a.push_back(a.wall);
    pairing.b.push_back(b.wall);
    pairing.ratio.push_back(a.wall / b.wall);
    pairing.cpuRatio.push_back(a.cpu / b.cpu);
    pairing.peakKbA = std::max(pairing.peakKbA, a.peakKb);
    pairing.peakKbB = std::max(pairing.peakKbB, b.peakKb);
  }
  return pairing;
}

void printSeconds(const char* label, const std::vector<double>& seconds) {
  const Spread s = spreadOf(seconds);
  std::printf("  %-44s %8.1f ms  (min %.1f, max %.1f)\n", label, 1000 * s.median, 1000 * s.min,
              1000 * s.max);
}

void printRatio(const char* label, const std::vector<double>& ratios) {
  const Spread s = spreadOf(ratios);
  std::printf("%-46s %6.3f   (pairs: min %.3f, max %.3f)\n", label, s.median, s.min, s.max);
}

// Runs `work` in a child process, so that the memory it takes never counts towards this process's
// peak, which every child it starts later would inherit in the kernel's accounting.
bool inChild(const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The photograph: the pipeline benchmark's sheet, its top edge 6% of the width shorter each side.
bool writePhoto(const fs::path& target) {
  OwnedDibImage image(bench::makeSyntheticPhoto(bench::kPhotoWidth, bench::kPhotoHeight, 3, 0.06));
  return !image.empty() && writeJpegFile(target, image.get()) == 1;
}

// `page` (a JPEG) as a binary PPM, for the encoder of the floor.
bool writePpm(const fs::path& page, const fs::path& target) {
  DibImage image;
  if (readJpegFile(image, page) != 1) return false;
  OwnedDibImage owned(image);
  const int32_t width = dibWidth(image), height = dibHeight(image);
  std::ofstream out(target, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  std::vector<char> rgb(static_cast<size_t>(width) * 3);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* bgr = dibRow(image, y);
    for (int32_t x = 0; x < width; ++x) {
      rgb[3 * x] = static_cast<char>(bgr[3 * x + 2]);
      rgb[3 * x + 1] = static_cast<char>(bgr[3 * x + 1]);
      rgb[3 * x + 2] = static_cast<char>(bgr[3 * x]);
    }
    out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  }
  return static_cast<bool>(out);
}

void clearFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
}

// Pins this process, and every child it starts from now on, to the processor it runs on.
int pinToOneProcessor() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

void setAffinity(const cpu_set_t& set) { ::sched_setaffinity(0, sizeof set, &set); }

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLIVANT_BATCH [--runs N] [--scaling-pairs N] [--keep DIR]\n",
                 argv[0]);
    return 2;
  }
  const std::string batch = argv[1];
  int32_t runs = 9;
  int32_t scalingPairs = 15;
  fs::path keep;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--scaling-pairs") scalingPairs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--keep") keep = argv[i + 1];
  }
  const fs::path folder = keep.empty() ? bench::benchFolder() : keep;
  fs::create_directories(folder);
  const fs::path photo = folder / "photo.jpg";
  const fs::path out = folder / "out";
  const fs::path floorOut = folder / "floor";
  const fs::path pagePpm = folder / "page.ppm";
  if (!inChild([&] { return writePhoto(photo); })) {
    std::fprintf(stderr, "cannot write the photograph\n");
    return 1;
  }
  const Command process = {batch,     "process", "--size", "A4", "--dpi",      "300",
                           "--gray",  "--documentation", "--no-split", "--jobs", "1",
                           "--out",   out.string(),      photo.string()};
  const Command detect = {batch, "detect", "--no-split", "--jobs", "1", photo.string()};
  const Command decode = {"djpeg", "-outfile", "/dev/null", photo.string()};
  const Command encode = {"cjpeg",     "-quality", "85", "-sample", "1x1", "-outfile",
                          (floorOut / "page.jpg").string(), pagePpm.string()};

  // The page for the floor's encoder is the very page processing makes.
  clearFolder(out);
  if (!runCommand(process).ok ||
      !inChild([&] { return writePpm(out / "photo_01a.jpg", pagePpm); })) {
    std::fprintf(stderr, "folivant-batch could not process the photograph\n");
    return 1;
  }

  cpu_set_t all;
  ::sched_getaffinity(0, sizeof all, &all);
  const int cpu = pinToOneProcessor();
  std::printf("whole processes, %d pairs each (%d for eight photographs), A and B in turn; %s\n",
              runs, scalingPairs,
              cpu >= 0 ? ("pinned to processor " + std::to_string(cpu)).c_str() : "not pinned");

  const auto clearOutputs = [&] {
    clearFolder(out);
    clearFolder(floorOut);
  };
  const Pairing processing = alternate(
      runs, clearOutputs, [&] { return runCommand(process); },
      [&] { return runCommands({decode, encode}); });
  const Pairing detecting = alternate(
      runs, [] {}, [&] { return runCommand(detect); }, [&] { return runCommand(decode); });
  setAffinity(all);
  if (!processing.ok || !detecting.ok) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  printSeconds("folivant-batch process (1 page, 1 worker)", processing.a);
  printSeconds("djpeg + cjpeg -quality 85 -sample 1x1", processing.b);
  printSeconds("folivant-batch detect", detecting.a);
  printSeconds("djpeg", detecting.b);

  // Eight photographs, not pinned: the two workers need both processors.
  std::vector<std::string> photos;
  for (int i = 0; i < 8; ++i) {
    const fs::path copy = folder / ("photo" + std::to_string(i) + ".jpg");
    std::error_code ignored;
    fs::copy_file(photo, copy, fs::copy_options::overwrite_existing, ignored);
    photos.push_back(copy.string());
  }
  const auto eight = [&](const char* workers) {
    Command command = {batch,   "process",       "--size",     "A4",     "--dpi",
                       "300",   "--gray",        "--documentation", "--no-split",
                       "--jobs", workers,        "--out",      out.string()};
    command.insert(command.end(), photos.begin(), photos.end());
    return runCommand(command);
  };
  const Pairing scaling = alternate(
      scalingPairs, [&] { clearFolder(out); }, [&] { return eight("1"); },
      [&] { return eight("2"); });
  if (!scaling.ok) {
    std::fprintf(stderr, "a run of eight photographs failed\n");
    return 1;
  }
  printSeconds("8 photographs, 1 worker", scaling.a);
  printSeconds("8 photographs, 2 workers", scaling.b);

  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("  %-44s %8.1f MB  (this driver's own peak: %.1f MB)\n",
              "peak memory, process of 1 photograph",
              static_cast<double>(processing.peakKbA) / 1024.0,
              static_cast<double>(self.ru_maxrss) / 1024.0);
  std::printf("  %-44s %8.1f MB\n", "peak memory, 8 photographs with 2 workers",
              static_cast<double>(scaling.peakKbB) / 1024.0);
  // Processor time (user + system) leaves out the waits for other programs on a shared machine;
  // the wall time is what the user waits.
  printRatio("processor time: process / (djpeg + cjpeg)", processing.cpuRatio);
  printRatio("processor time: detect / djpeg", detecting.cpuRatio);
  printRatio("process / (djpeg + cjpeg)", processing.ratio);
  printRatio("detect / djpeg", detecting.ratio);
  std::vector<double> addedWork;
  for (double ratio : scaling.cpuRatio) addedWork.push_back(1.0 / ratio);
  printRatio("8 photographs: processor time 2 workers / 1", addedWork);
  printRatio("8 photographs: 1 worker / 2 workers", scaling.ratio);
  return 0;
}

}  // namespace
}  // namespace folivant

int main(int argc, char** argv) { return folivant::run(argc, argv); }
