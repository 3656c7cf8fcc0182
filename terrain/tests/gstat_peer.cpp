/*
 * Kriges a data set with R's gstat in a child process and brings the estimates back. The
 * parameters, the data and the grid nodes go into a scratch folder as files of raw doubles, the
 * embedded script reads them, and its predictions and elapsed time return through two more files.
 * The order of values in the parameter file and the order of the nodes are agreed between the C++
 * and the script, so a change to one side needs the same change to the other.
 */
#include "terrain/tests/gstat_peer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "terrain/generators/generators.h"

extern char** environ;

namespace mdv::test {
namespace {

// Doubles go both ways as raw little-endian bytes: no text rounding between the peers.
constexpr const char* kScript = R"(
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
rd <- function(name) {
  f <- file.path(dir, name)
  readBin(f, "double", file.size(f) / 8, size = 8, endian = "little")
}
suppressPackageStartupMessages(library(gstat))
if (length(args) > 1) quit(status = 0)
p <- rd("params.bin")
d <- data.frame(x = rd("x.bin"), y = rd("y.bin"), z = rd("z.bin"))
g <- data.frame(x = rd("gx.bin"), y = rd("gy.bin"))
models <- c("Sph", "Exp", "Gau")
m <- vgm(psill = p[2], model = models[p[10]], range = p[3], nugget = p[1],
         anis = c(p[4], p[5]))
a <- list(formula = z ~ 1, locations = ~x + y, data = d, newdata = g, model = m,
          nmax = p[6], nmin = p[7], maxdist = p[8], debug.level = 0)
if (!is.nan(p[9])) a$beta <- p[9]
t0 <- proc.time()[["elapsed"]]
r <- do.call(krige, a)
t1 <- proc.time()[["elapsed"]]
writeBin(as.double(r$var1.pred), file.path(dir, "out.bin"), size = 8, endian = "little")
writeLines(format(t1 - t0, digits = 17), file.path(dir, "seconds.txt"))
)";

bool WriteDoubles(const std::string& path, std::span<const double> v) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()),
            static_cast<std::streamsize>(v.size() * sizeof(double)));
  return static_cast<bool>(out);
}

// Runs Rscript on the script with its arguments, output silenced; true on exit code 0.
bool RunRscript(const std::string& script, const std::vector<std::string>& extra) {
  // The first word becomes the child's argv[0]; --vanilla keeps user profiles and saved workspaces
  // from affecting the run.
  std::vector<std::string> words{"Rscript", "--vanilla", script};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "Rscript", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal has no exit code and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string WriteScript(const std::string& dir) {
  const std::string path = dir + "/krige.R";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // Rscript opens it.
  std::ofstream(path) << kScript;
  return path;
}

}  // namespace

bool GstatInstalled() {
  static const bool installed = [] {
    char pattern[] = "/tmp/mdv-gstat-probe-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return false;
    const std::string dir = pattern;
    // The second argument makes the script quit right after loading gstat, before it looks for
    // params.bin, which this folder lacks.
    const bool ok = RunRscript(WriteScript(dir), {dir, "probe"});
    // rmdir removes only an empty folder, so the script goes first.
    std::remove((dir + "/krige.R").c_str());
    ::rmdir(dir.c_str());
    return ok;
  }();
  return installed;
}

GstatResult KrigeWithGstat(std::span<const double> x, std::span<const double> y,
                           std::span<const double> z, const terrain::KrigingParameters& p,
                           const terrain::KrigingGrid& grid, const std::string& dir) {
  GstatResult result;
  const int type = p.VariogramType[0];
  if (p.TotalVariograms != 1 || type < terrain::KG_Spherical || type > terrain::KG_Gaussian ||
      std::max(p.NdiscX, 1) * std::max(p.NdiscY, 1) != 1) {
    result.why = "only one spherical, exponential or Gaussian structure at point support";
    return result;
  }
  // x runs fastest: with nx = 3, node ix = 1, iy = 2 is entry 2 * 3 + 1 = 7. The predictions come
  // back in this order.
  std::vector<double> gx, gy;
  for (std::int32_t iy = 0; iy < grid.ny; ++iy) {
    for (std::int32_t ix = 0; ix < grid.nx; ++ix) {
      gx.push_back(grid.xmin + ix * grid.xsiz);
      gy.push_back(grid.ymin + iy * grid.ysiz);
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // gstat takes anisotropy as minor range over major: 50 over 200 gives 0.25. A zero range gives
  // 1, avoiding the division.
  const double ratio = p.Coeff[0] == 0 ? 1 : p.Aniso[0] / p.Coeff[0];
  // Entry i here is p[i + 1] in the script. A NaN mean leaves beta unset, which makes the kriging
  // ordinary instead of simple; the last entry is 1 for spherical, since R counts from 1.
  const double params[] = {p.Nugget,  p.Scale[0], p.Coeff[0], p.Azimuth[0],
                           ratio,     static_cast<double>(p.MaxDataNum),
                           static_cast<double>(p.MinDataNum), p.MaxPntRadius,
                           p.KrigeType == 0 ? p.zMean : nan,
                           static_cast<double>(type - terrain::KG_Spherical + 1)};
  if (!WriteDoubles(dir + "/params.bin", params) || !WriteDoubles(dir + "/x.bin", x) ||
      !WriteDoubles(dir + "/y.bin", y) || !WriteDoubles(dir + "/z.bin", z) ||
      !WriteDoubles(dir + "/gx.bin", gx) || !WriteDoubles(dir + "/gy.bin", gy)) {
    result.why = "cannot write the exchange files in " + dir;
    return result;
  }
  if (!RunRscript(WriteScript(dir), {dir})) {
    result.why = "Rscript with gstat failed";
    return result;
  }
  std::ifstream out(dir + "/out.bin", std::ios::binary);
  // Sized by the nodes sent, so a shorter out.bin fails the read and is caught below.
  result.z.resize(gx.size());
  out.read(reinterpret_cast<char*>(result.z.data()),
           static_cast<std::streamsize>(result.z.size() * sizeof(double)));
  std::ifstream seconds(dir + "/seconds.txt");
  if (!out || !(seconds >> result.krige_seconds)) {
    result.why = "gstat's output is incomplete";
    return result;
  }
  // Set only once both files are read; after an earlier return z may be sized but not valid.
  result.ran = true;
  return result;
}

}  // namespace mdv::test
