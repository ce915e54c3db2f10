/*
 * Plays a video's pictures against the caller's clock while a worker thread decodes ahead. Open
 * starts Run, which fills queue_ until it is full or the stream ends; Update works out the
 * position and TakeDueFrame pops what is due, making room again. Both threads wait on changed_ and
 * share state under mutex_. Seek raises generation_, so that the result of work begun before it
 * can be recognised and dropped.
 */
#include "platform/media/detail/VideoPlayback.h"

#include "platform/media/VideoAudioQueue.h"

#include <algorithm>

namespace media::detail {

namespace {
constexpr double kTimeEpsilon = 1e-6;
}

base::Result<std::unique_ptr<VideoPlayback>>
VideoPlayback::Open(const std::filesystem::path& path, std::shared_ptr<VideoAudioQueue> audio,
                    std::chrono::milliseconds frameWait) {
    using Result = base::Result<std::unique_ptr<VideoPlayback>>;
    std::unique_ptr<VideoPlayback> playback(new VideoPlayback);
    auto decoder = VideoDecoder::Open(path, &playback->abort_);
    if (!decoder) {
        return Result::Fail(decoder.Error());
    }
    playback->decoder_ = std::move(*decoder);
    VideoDecoder& opened = *playback->decoder_;
    playback->width_ = opened.Width();
    playback->height_ = opened.Height();
    playback->duration_ = opened.Duration();
    playback->frameDuration_ = opened.FrameDuration();
    playback->frameWait_ = frameWait;
    if (audio && opened.HasAudio()) {
        playback->audio_ = std::move(audio);
        opened.SetAudioOutput(playback->audio_);
    }
    // Started last, because Run uses decoder_ and audio_ without a lock. The raw pointer stays
    // good since the destructor joins the thread.
    playback->worker_ = std::thread([raw = playback.get()] { raw->Run(); });
    return Result(std::move(playback));
}

VideoPlayback::~VideoPlayback() {
    {
        std::scoped_lock lock(mutex_);
        quit_ = true;
        // Raised under the lock together with quit_: Run clears abort_ under the same lock, and
        // only after finding quit_ false, so it cannot wipe out this request.
        abort_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void VideoPlayback::Run() {
    for (;;) {
        std::uint64_t generation = 0;
        bool seek = false;
        double target = 0.0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return quit_ || seekRequested_ || (!endOfStream_ && queue_.size() < kQueueCapacity);
            });
            if (quit_) {
                return;
            }
            seek = seekRequested_;
            seekRequested_ = false;
            target = seekTarget_;
            generation = generation_;
            // Cleared as the request is taken; left raised, it would cut short the very seek that
            // follows.
            abort_ = false;
        }
        if (seek) {
            if (audio_) {
                audio_->Clear();
            }
            base::Status status = decoder_->Seek(target);
            if (!status) {
                std::scoped_lock lock(mutex_);
                // A newer seek may have come in meanwhile, and then this failure no longer counts.
                if (generation == generation_) {
                    endOfStream_ = true;
                    decodeError_ = status.Error();
                }
                changed_.notify_all();
            }
            continue;
        }
        DecodedFrame frame;
        const VideoDecoder::Step step = decoder_->Next(frame);
        {
            std::scoped_lock lock(mutex_);
            // A picture decoded before a seek belongs to the old position and is dropped.
            if (generation != generation_ || seekRequested_ || quit_) {
                continue;
            }
            switch (step) {
            case VideoDecoder::Step::Frame:
                queue_.push_back(std::move(frame));
                break;
            case VideoDecoder::Step::End:
                endOfStream_ = true;
                break;
            case VideoDecoder::Step::Error:
                endOfStream_ = true;
                decodeError_ = decoder_->Error();
                break;
            case VideoDecoder::Step::Aborted:
                break;
            }
        }
        changed_.notify_all();
    }
}

void VideoPlayback::Play() {
    if (!playing_) {
        playing_ = true;
        anchorPending_ = true;
    }
}

void VideoPlayback::Pause() {
    playing_ = false;
}

void VideoPlayback::Seek(double seconds) {
    // In a 10 s video a target of 12 becomes 10 and -1 becomes 0. A duration of 0 sets no upper
    // bound, and the inner max keeps clamp's limits in order for a negative target.
    const double end = duration_ > 0.0 ? duration_ : seconds;
    position_ = std::clamp(seconds, 0.0, std::max(0.0, end));
    anchorPending_ = true;
    haveFrameSinceSeek_ = false;
    {
        std::scoped_lock lock(mutex_);
        // Raising the generation and emptying the queue in one locked step keeps the worker from
        // slipping an old picture in between.
        ++generation_;
        queue_.clear();
        endOfStream_ = false;
        seekRequested_ = true;
        seekTarget_ = position_;
        abort_ = true;
    }
    changed_.notify_all();
}

std::string VideoPlayback::DecodeError() const {
    std::scoped_lock lock(mutex_);
    return decodeError_;
}

bool VideoPlayback::TakeDueFrame(double position) {
    const auto deadline = std::chrono::steady_clock::now() + frameWait_;
    std::unique_lock lock(mutex_);
    for (;;) {
        // At position 0.05 with 0.00, 0.04 and 0.08 queued, the first two are popped and 0.04
        // stays shown; 0.08 remains and proves that 0.04 is the due one.
        bool took = false;
        // The first picture after a load or seek is shown at once, whatever its time.
        while (!queue_.empty() &&
               (!haveFrameSinceSeek_ || queue_.front().time <= position + kTimeEpsilon)) {
            shown_ = std::move(queue_.front().image);
            shownTime_ = queue_.front().time;
            queue_.pop_front();
            haveFrameSinceSeek_ = true;
            took = true;
        }
        if (took) {
            changed_.notify_all();
        }
        // The due picture is known once a later one is queued or the stream has ended.
        if ((haveFrameSinceSeek_ && !queue_.empty()) || endOfStream_) {
            return endOfStream_ && queue_.empty();
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return false;
        }
    }
}

bool VideoPlayback::Update(double now) {
    if (playing_) {
        if (anchorPending_) {
            anchorPending_ = false;
            anchorNow_ = now;
            anchorPosition_ = position_;
        }
        // Anchored at position 5 with a clock of 100, an Update at 100.5 gives 5.5.
        position_ = anchorPosition_ + (now - anchorNow_);
    }
    const bool lastTaken = TakeDueFrame(position_);
    if (!playing_ || !lastTaken) {
        return false;
    }
    // The last picture keeps its full time: shown at 9.96 for 0.04, it ends at 10.0. With no
    // picture since the seek, as when seeking failed, playback ends where it stands.
    const double end = haveFrameSinceSeek_ ? shownTime_ + frameDuration_ : position_;
    if (position_ + kTimeEpsilon < end) {
        return false;
    }
    playing_ = false;
    position_ = std::max(end, duration_);
    return true;
}

} // namespace media::detail
