/*
 * Turns a list of targets into one block of bytes and back, and moves that block to and from disk.
 * Writing appends fields to a growing buffer in a fixed order; reading walks the same order with a
 * cursor, so PutTarget and GetTarget have to change together. ParseTargets checks the outer header
 * and the checksum before it decodes a target, and the first failure discards the whole result.
 * Numbers are stored in the byte order of the machine that writes them.
 */
#include "platform/tracking/TargetDataFile.h"

#include "platform/storage/UserStorage.h"
#include "platform/tracking/detail/Crc32.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <type_traits>

namespace tracking {

namespace {

constexpr char kMagic[4] = {'M', 'U', 'T', 'D'};
// Magic, version, payload size and checksum: 20 bytes, so the payload starts at offset 20.
constexpr std::size_t kHeaderSize = 4 + 4 + 8 + 4;
// Limits that keep a damaged size field from asking for absurd allocations.
constexpr std::uint32_t kMaxTargets = 100000;
// With both sides at 32768 a template takes 2^30 bytes, which still fits a 32-bit size.
constexpr std::uint32_t kMaxSide = 1 << 15;
constexpr std::uint32_t kMaxKeypoints = 1 << 20;

class Writer {
public:
    // The argument's type decides how many bytes are stored, so callers cast counts and ints to
    // fixed-width types that Reader::Get must name identically.
    template <typename T> void Put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    void PutBytes(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void PutString(const std::string& s) {
        Put(static_cast<std::uint32_t>(s.size()));
        PutBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    std::vector<std::uint8_t> bytes;
};

// A cursor over bytes it does not own; the buffer must outlive it.
class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : data_(p), size_(n) {}
    template <typename T> bool Get(T& v) {
        // pos_ never passes size_, so this subtraction cannot wrap, whereas adding a large length
        // to pos_ could.
        if (size_ - pos_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool GetBytes(std::uint8_t* out, std::size_t n) {
        if (size_ - pos_ < n) {
            return false;
        }
        if (n == 0) {
            return true; // an empty matrix has no storage to copy into
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool GetString(std::string& s, std::uint32_t maxLen) {
        std::uint32_t n = 0;
        // The length is checked against the cap and the bytes left before the string is assigned,
        // so a bad length allocates nothing.
        if (!Get(n) || n > maxLen || size_ - pos_ < n) {
            return false;
        }
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    bool AtEnd() const { return pos_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

void PutTarget(Writer& w, const TargetData& t) {
    w.PutString(t.name);
    w.Put(static_cast<std::uint32_t>(t.width));
    w.Put(static_cast<std::uint32_t>(t.height));
    w.Put(t.physicalWidth);
    w.Put(static_cast<std::int32_t>(t.rating));
    w.Put(t.confusion);
    w.Put(static_cast<std::uint32_t>(t.keypoints.size()));
    for (const cv::KeyPoint& k : t.keypoints) {
        w.Put(k.pt.x);
        w.Put(k.pt.y);
        w.Put(k.size);
        w.Put(k.angle);
        w.Put(k.response);
        w.Put(static_cast<std::int32_t>(k.octave));
    }
    // The rows are written as one run of bytes, so a matrix with gaps between its rows is first
    // cloned into a compact one.
    const cv::Mat d = t.descriptors.isContinuous() ? t.descriptors : t.descriptors.clone();
    w.Put(static_cast<std::uint32_t>(d.cols));
    // The row count is not stored: the reader takes it from the keypoint count, so the matrix must
    // hold exactly one row per keypoint.
    w.PutBytes(d.data, d.total() * d.elemSize());
    const cv::Mat tm = t.templateImage.isContinuous() ? t.templateImage : t.templateImage.clone();
    w.Put(static_cast<std::uint32_t>(tm.cols));
    w.Put(static_cast<std::uint32_t>(tm.rows));
    w.Put(t.templateScale);
    // total() counts pixels, which equals bytes only for a single-channel 8-bit image, the type
    // GetTarget creates.
    w.PutBytes(tm.data, tm.total());
}

// Returns an empty string on success and otherwise the reason. After a failure t may be partly
// filled, and ParseTargets drops it.
std::string GetTarget(Reader& r, TargetData& t) {
    std::uint32_t w = 0, h = 0, count = 0, cols = 0, tw = 0, th = 0;
    std::int32_t rating = 0;
    if (!r.GetString(t.name, 4096) || !r.Get(w) || !r.Get(h) || !r.Get(t.physicalWidth) ||
        !r.Get(rating) || !r.Get(t.confusion) || !r.Get(count)) {
        return "truncated target header";
    }
    // The negated comparison also refuses a NaN width, which a plain "<= 0" test would let
    // through.
    if (t.name.empty() || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        count > kMaxKeypoints || !(t.physicalWidth > 0.0f) || rating < 0 || rating > 100) {
        return "invalid target header";
    }
    t.width = static_cast<int>(w);
    t.height = static_cast<int>(h);
    t.rating = rating;
    t.keypoints.resize(count);
    for (cv::KeyPoint& k : t.keypoints) {
        std::int32_t octave = 0;
        if (!r.Get(k.pt.x) || !r.Get(k.pt.y) || !r.Get(k.size) || !r.Get(k.angle) ||
            !r.Get(k.response) || !r.Get(octave)) {
            return "truncated keypoints";
        }
        k.octave = octave;
    }
    // Zero columns are refused even when there are no keypoints, so a target needs a descriptor
    // width to load back.
    if (!r.Get(cols) || cols == 0 || cols > 256) {
        return "invalid descriptor size";
    }
    t.descriptors.create(static_cast<int>(count), static_cast<int>(cols), CV_8U);
    // A freshly created matrix is continuous, so one copy fills all rows. For 400 keypoints of 32
    // columns it reads 12800 bytes.
    if (!r.GetBytes(t.descriptors.data, static_cast<std::size_t>(count) * cols)) {
        return "truncated descriptors";
    }
    if (!r.Get(tw) || !r.Get(th) || !r.Get(t.templateScale) || tw == 0 || th == 0 ||
        tw > kMaxSide || th > kMaxSide || !(t.templateScale > 0.0f)) {
        return "invalid template header";
    }
    // The file holds width before height, while create takes rows first, hence the swapped order.
    t.templateImage.create(static_cast<int>(th), static_cast<int>(tw), CV_8U);
    if (!r.GetBytes(t.templateImage.data, static_cast<std::size_t>(tw) * th)) {
        return "truncated template image";
    }
    return {};
}

} // namespace

// The payload is built completely first, because the header in front of it needs its size and
// checksum.
std::vector<std::uint8_t> SerializeTargets(const std::vector<TargetData>& targets) {
    Writer payload;
    payload.Put(static_cast<std::uint32_t>(targets.size()));
    for (const TargetData& t : targets) {
        PutTarget(payload, t);
    }
    Writer file;
    file.PutBytes(reinterpret_cast<const std::uint8_t*>(kMagic), 4);
    file.Put(kTargetFileVersion);
    file.Put(static_cast<std::uint64_t>(payload.bytes.size()));
    file.Put(detail::Crc32(payload.bytes.data(), payload.bytes.size()));
    file.PutBytes(payload.bytes.data(), payload.bytes.size());
    // A member is not moved implicitly on return; without std::move the whole buffer would be
    // copied.
    return std::move(file.bytes);
}

base::Result<std::vector<TargetData>> ParseTargets(const std::vector<std::uint8_t>& bytes) {
    using R = base::Result<std::vector<TargetData>>;
    if (bytes.size() < kHeaderSize) {
        return R::Fail("not a tracker data file: too short");
    }
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) {
        return R::Fail("not a tracker data file: wrong magic");
    }
    // These three reads take exactly the 16 bytes after the magic, and the length check above
    // guarantees them, so their results are not tested.
    Reader header(bytes.data() + 4, kHeaderSize - 4);
    std::uint32_t version = 0, crc = 0;
    std::uint64_t size = 0;
    header.Get(version);
    header.Get(size);
    header.Get(crc);
    // Tested before size and checksum, so a file of another version is reported as such and not as
    // damaged.
    if (version != kTargetFileVersion) {
        return R::Fail("unsupported tracker data version " + std::to_string(version) +
                       " (expected " + std::to_string(kTargetFileVersion) + ")");
    }
    // Equality with the real length also makes the later casts of size to size_t lossless.
    if (size != bytes.size() - kHeaderSize) {
        return R::Fail("tracker data file is truncated or has trailing bytes");
    }
    const std::uint8_t* payload = bytes.data() + kHeaderSize;
    if (detail::Crc32(payload, static_cast<std::size_t>(size)) != crc) {
        return R::Fail("tracker data file is damaged: checksum mismatch");
    }
    Reader r(payload, static_cast<std::size_t>(size));
    std::uint32_t count = 0;
    if (!r.Get(count) || count > kMaxTargets) {
        return R::Fail("tracker data file has an invalid target count");
    }
    std::vector<TargetData> targets(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string error = GetTarget(r, targets[i]);
        if (!error.empty()) {
            return R::Fail("tracker data file is damaged: target " + std::to_string(i) + ": " +
                           error);
        }
    }
    // Leftover bytes mean the target count and the content disagree, even though the checksum
    // matched.
    if (!r.AtEnd()) {
        return R::Fail("tracker data file is damaged: unexpected bytes after the targets");
    }
    return targets;
}

base::Status SaveTargetFile(const std::string& path, const std::vector<TargetData>& targets) {
    const std::vector<std::uint8_t> bytes = SerializeTargets(targets);
    // Writing beside the destination and renaming keeps a reader from seeing half a file.
    const std::string temp = path + ".tmp";
    {
        // The enclosing block closes the stream, and so flushes it, before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return base::Status::Fail("cannot write " + temp);
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return base::Status::Fail("cannot write " + temp);
        }
    }
    std::error_code ec;
    // Replaces an existing destination; the error_code overload reports failure through ec, so it
    // can be returned as a Status.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        return base::Status::Fail("cannot rename " + temp + " to " + path + ": " + ec.message());
    }
    // Reached only once the file has its final name.
    storage::UserStorage::Persist();
    return base::Status{};
}

base::Result<std::vector<TargetData>> LoadTargetFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return base::Result<std::vector<TargetData>>::Fail("cannot open tracker data file " + path);
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    base::Result<std::vector<TargetData>> result = ParseTargets(bytes);
    if (!result) {
        return base::Result<std::vector<TargetData>>::Fail(path + ": " + result.Error());
    }
    return result;
}

} // namespace tracking
