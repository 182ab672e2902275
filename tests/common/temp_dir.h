// A directory of a test's own: made fresh under /tmp, removed with all it holds at the end. A
// test that reads and writes files in the current directory enters it for its run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_dir {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The pieces as one string, appended one by one (GCC 12 at -O3 warns of overlapping copies
// in some sums of strings that have none).
inline std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string s;
    for (std::string_view p : pieces)
        s.append(p);
    return s;
}

enum class Cwd { STAY, ENTER };

class TempDir {
  public:
    std::filesystem::path path;

    // /tmp/<name>_XXXXXX; with Cwd::ENTER also the current directory until the end.
    explicit TempDir(const char* name = "orvante", Cwd cwd = Cwd::STAY) {
        std::string pattern = Join({"/tmp/", name, "_XXXXXX"});
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) path = buf.data();
        if (cwd == Cwd::ENTER) Enter();
    }
    ~TempDir() {
        Leave();
        if (path.empty()) return;
        // A test may have left a folder without write permission: its files go all the same.
        std::error_code ec;
        namespace fs = std::filesystem;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Makes it the current directory; Leave (or the end) goes back to where the test was.
    void Enter() {
        if (!old_dir.empty()) return;
        old_dir = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    void Leave() {
        if (old_dir.empty()) return;
        std::error_code ec;
        std::filesystem::current_path(old_dir, ec);
        old_dir.clear();
    }

    operator const std::filesystem::path&() const { return path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }
    // Named as fs::path's.
    std::string string() const { return path.string(); } // NOLINT(readability-identifier-naming)
    std::string File(const char* name) const { return (path / name).string(); }

    // Copies shipped files (driver list, driver and normalisation files) from the source tree.
    void CopyAssets(std::initializer_list<const char*> names) const {
        for (const char* name : names)
            std::filesystem::copy_file(std::filesystem::path(ORVANTE_SOURCE_DIR) / "assets" / name,
                                       path / name);
    }
    // Copies what the build assembles in its run directory (the sealed program, pictures,
    // driver files), gives it the DOC folder, and leaves out the build's own ORVANTE.CFG.
    void CopyRunDirectory() const {
        for (const auto& e : std::filesystem::directory_iterator(ORVANTE_RUN_DIR))
            if (e.is_regular_file())
                std::filesystem::copy_file(e.path(), path / e.path().filename());
        std::filesystem::create_directory(path / "DOC");
        std::filesystem::remove(path / "ORVANTE.CFG");
    }

  private:
    std::filesystem::path old_dir;
};

} // namespace test_dir
