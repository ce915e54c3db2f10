#include "platform/tracking/detail/BinaryIndex.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

namespace tracking::detail {

namespace {

constexpr int kMinKeyBits = 4;
constexpr int kMaxKeyBits = 24;

} // namespace

BinaryIndex::BinaryIndex(int tables, int keyBits)
    : tables_(std::max(1, tables)),
      requestedKeyBits_(keyBits > 0 ? std::clamp(keyBits, kMinKeyBits, kMaxKeyBits) : 0) {
#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__)
    popcnt_ = __builtin_cpu_supports("popcnt");
#endif
}

void BinaryIndex::Clear() {
    rows_ = 0;
    cols_ = 0;
    data_ = cv::Mat();
    offsets_.clear();
    entries_.clear();
}

std::uint32_t BinaryIndex::Key(const std::uint8_t* row, int table) const {
    std::uint32_t key = 0;
    const std::size_t base = static_cast<std::size_t>(table * keyBits_);
    for (int j = 0; j < keyBits_; ++j) {
        const std::size_t b = base + static_cast<std::size_t>(j);
        key |= (row[bitByte_[b]] & bitMask_[b]) != 0 ? (1u << j) : 0u;
    }
    return key;
}

namespace {

// Without a popcount instruction in the target, std::popcount becomes a library call per word;
// the bit-slicing sum below stays inline and is several times faster.
inline int PopCount64(std::uint64_t x) {
#if defined(__x86_64__) && !defined(__POPCNT__)
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#else
    return std::popcount(x);
#endif
}

int Hamming(const std::uint8_t* a, const std::uint8_t* b, int cols) {
    int d = 0;
    int i = 0;
    for (; i + 8 <= cols; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        d += PopCount64(x ^ y);
    }
    for (; i < cols; ++i) {
        d += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    }
    return d;
}

// The distances of one query to the given rows, with the stored rows fetched ahead.
void Distances(const std::uint8_t* query, const cv::Mat& data, const std::uint32_t* rows,
               std::size_t count, int cols, int* out) {
    constexpr std::size_t kAhead = 8;
    for (std::size_t e = 0; e < count; ++e) {
        if (e + kAhead < count) {
            __builtin_prefetch(data.ptr<std::uint8_t>(static_cast<int>(rows[e + kAhead])));
        }
        out[e] = Hamming(query, data.ptr<std::uint8_t>(static_cast<int>(rows[e])), cols);
    }
}

#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__)
// The same where the processor has the popcount instruction the build does not assume: nearly
// all the search's time is spent here.
__attribute__((target("popcnt"))) void DistancesPopcnt(const std::uint8_t* query,
                                                       const cv::Mat& data,
                                                       const std::uint32_t* rows, std::size_t count,
                                                       int cols, int* out) {
    constexpr std::size_t kAhead = 8;
    for (std::size_t e = 0; e < count; ++e) {
        if (e + kAhead < count) {
            __builtin_prefetch(data.ptr<std::uint8_t>(static_cast<int>(rows[e + kAhead])));
        }
        const std::uint8_t* b = data.ptr<std::uint8_t>(static_cast<int>(rows[e]));
        int d = 0;
        int i = 0;
        for (; i + 8 <= cols; i += 8) {
            std::uint64_t x = 0, y = 0;
            std::memcpy(&x, query + i, 8);
            std::memcpy(&y, b + i, 8);
            d += __builtin_popcountll(x ^ y);
        }
        for (; i < cols; ++i) {
            d += __builtin_popcount(static_cast<unsigned>(query[i] ^ b[i]));
        }
        out[e] = d;
    }
}
#endif

} // namespace

int BinaryIndex::Distance(const std::uint8_t* a, const std::uint8_t* b) const {
    return Hamming(a, b, cols_);
}

void BinaryIndex::Build(const cv::Mat& descriptors) {
    Clear();
    if (descriptors.empty() || descriptors.type() != CV_8U) {
        return;
    }
    data_ = descriptors.isContinuous() ? descriptors : descriptors.clone();
    rows_ = data_.rows;
    cols_ = data_.cols;
    const int bits = cols_ * 8;
    keyBits_ = requestedKeyBits_ > 0
                   ? requestedKeyBits_
                   : static_cast<int>(std::lround(
                         std::log2(std::max(1.0, static_cast<double>(rows_) / kRowsPerBucket))));
    keyBits_ = std::clamp(keyBits_, kMinKeyBits, std::min(kMaxKeyBits, bits));

    // Each table's bits are chosen one at a time to split a sample of the stored rows into the
    // most even buckets given the bits already taken. ORB bits are strongly correlated, so bits
    // that are merely balanced one by one still leave buckets holding a good part of the set.
    const int sampleStep = std::max(1, rows_ / 1024);
    std::vector<const std::uint8_t*> sample;
    for (int r = 0; r < rows_; r += sampleStep) {
        sample.push_back(data_.ptr<std::uint8_t>(r));
    }
    auto bit = [](const std::uint8_t* row, int b) { return (row[b >> 3] >> (b & 7)) & 1; };
    std::vector<bool> taken(static_cast<std::size_t>(bits), false);
    bitByte_.assign(static_cast<std::size_t>(tables_ * keyBits_), 0);
    bitMask_.assign(static_cast<std::size_t>(tables_ * keyBits_), 0);
    std::vector<std::uint32_t> bucketOf(sample.size());
    std::vector<std::size_t> order(sample.size());
    for (int t = 0; t < tables_; ++t) {
        // Once every bit has served a table, later tables draw on all bits again.
        if (std::count(taken.begin(), taken.end(), false) < keyBits_) {
            std::fill(taken.begin(), taken.end(), false);
        }
        std::fill(bucketOf.begin(), bucketOf.end(), 0u);
        for (int j = 0; j < keyBits_; ++j) {
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return bucketOf[a] < bucketOf[b]; });
            int bestBit = -1;
            double bestCost = 0.0;
            for (int c = 0; c < bits; ++c) {
                if (taken[static_cast<std::size_t>(c)]) {
                    continue;
                }
                double cost = 0.0;
                std::size_t i = 0;
                while (i < order.size()) {
                    const std::uint32_t group = bucketOf[order[i]];
                    double n = 0.0, ones = 0.0;
                    for (; i < order.size() && bucketOf[order[i]] == group; ++i) {
                        n += 1.0;
                        ones += bit(sample[order[i]], c);
                    }
                    cost += ones * ones + (n - ones) * (n - ones);
                }
                if (bestBit < 0 || cost < bestCost) {
                    bestBit = c;
                    bestCost = cost;
                }
            }
            taken[static_cast<std::size_t>(bestBit)] = true;
            const std::size_t slot = static_cast<std::size_t>(t * keyBits_ + j);
            bitByte_[slot] = bestBit >> 3;
            bitMask_[slot] = static_cast<std::uint8_t>(1u << (bestBit & 7));
            for (std::size_t r = 0; r < sample.size(); ++r) {
                bucketOf[r] |= static_cast<std::uint32_t>(bit(sample[r], bestBit)) << j;
            }
        }
    }

    const std::size_t buckets = std::size_t{1} << keyBits_;
    offsets_.assign(static_cast<std::size_t>(tables_), {});
    entries_.assign(static_cast<std::size_t>(tables_), {});
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(rows_));
    for (int t = 0; t < tables_; ++t) {
        std::vector<std::uint32_t>& offsets = offsets_[static_cast<std::size_t>(t)];
        std::vector<std::uint32_t>& entries = entries_[static_cast<std::size_t>(t)];
        offsets.assign(buckets + 1, 0);
        for (int r = 0; r < rows_; ++r) {
            keys[static_cast<std::size_t>(r)] = Key(data_.ptr<std::uint8_t>(r), t);
            ++offsets[keys[static_cast<std::size_t>(r)] + 1];
        }
        for (std::size_t k = 0; k < buckets; ++k) {
            offsets[k + 1] += offsets[k];
        }
        entries.resize(static_cast<std::size_t>(rows_));
        std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (int r = 0; r < rows_; ++r) {
            entries[fill[keys[static_cast<std::size_t>(r)]]++] = static_cast<std::uint32_t>(r);
        }
    }
}

void BinaryIndex::KnnSearch(const cv::Mat& queries, int k, cv::Mat& indices, cv::Mat& dists) {
    k = std::max(1, k);
    indices.create(queries.rows, k, CV_32S);
    dists.create(queries.rows, k, CV_32S);
    indices.setTo(cv::Scalar(-1));
    dists.setTo(cv::Scalar(INT_MAX));
    if (rows_ == 0 || queries.cols != cols_ || queries.type() != CV_8U) {
        return;
    }
    // Every query's keys first: the buckets of the queries ahead are fetched while one query is
    // compared, since the search waits on memory far more than it counts bits.
    const std::size_t tables = static_cast<std::size_t>(tables_);
    keys_.resize(static_cast<std::size_t>(queries.rows) * tables);
    for (int q = 0; q < queries.rows; ++q) {
        for (int t = 0; t < tables_; ++t) {
            keys_[static_cast<std::size_t>(q) * tables + static_cast<std::size_t>(t)] =
                Key(queries.ptr<std::uint8_t>(q), t);
        }
    }
    auto keyOf = [&](int q, std::size_t t) {
        return keys_[static_cast<std::size_t>(q) * tables + t];
    };
    constexpr int kOffsetsAhead = 2;
    constexpr int kEntriesAhead = 1;
    for (int q = 0; q < queries.rows; ++q) {
        if (q + kOffsetsAhead < queries.rows) {
            for (std::size_t t = 0; t < tables; ++t) {
                __builtin_prefetch(offsets_[t].data() + keyOf(q + kOffsetsAhead, t));
            }
        }
        if (q + kEntriesAhead < queries.rows) {
            for (std::size_t t = 0; t < tables; ++t) {
                __builtin_prefetch(entries_[t].data() + offsets_[t][keyOf(q + kEntriesAhead, t)]);
            }
        }
        const std::uint8_t* query = queries.ptr<std::uint8_t>(q);
        int* bestIndex = indices.ptr<int>(q);
        int* bestDist = dists.ptr<int>(q);
        // The rows of the query's buckets in every table, gathered first so that the stored
        // rows, scattered over the whole set, can be fetched ahead of their comparison. A row
        // shared by several tables is compared again rather than looked up in a table of rows
        // seen: its data is in the cache by then, a mark per stored row mostly is not.
        candidates_.clear();
        for (std::size_t t = 0; t < tables; ++t) {
            const std::vector<std::uint32_t>& offsets = offsets_[t];
            const std::vector<std::uint32_t>& entries = entries_[t];
            const std::uint32_t key = keyOf(q, t);
            candidates_.insert(candidates_.end(), entries.begin() + offsets[key],
                               entries.begin() + offsets[key + 1]);
        }
        const std::size_t count = candidates_.size();
        distances_.resize(count);
#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__)
        if (popcnt_) {
            DistancesPopcnt(query, data_, candidates_.data(), count, cols_, distances_.data());
        } else {
            Distances(query, data_, candidates_.data(), count, cols_, distances_.data());
        }
#else
        Distances(query, data_, candidates_.data(), count, cols_, distances_.data());
#endif
        for (std::size_t e = 0; e < count; ++e) {
            const int r = static_cast<int>(candidates_[e]);
            const int d = distances_[e];
            if (d >= bestDist[k - 1] || std::find(bestIndex, bestIndex + k, r) != bestIndex + k) {
                continue;
            }
            int i = k - 1;
            while (i > 0 && bestDist[i - 1] > d) {
                bestDist[i] = bestDist[i - 1];
                bestIndex[i] = bestIndex[i - 1];
                --i;
            }
            bestDist[i] = d;
            bestIndex[i] = r;
        }
    }
}

} // namespace tracking::detail
