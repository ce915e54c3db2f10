#pragma once

#include <opencv2/core.hpp>

namespace tracking {

// A source of camera frames (BGR, 8 bits) with a pinhole field of view and digital zoom.
class Camera {
public:
    virtual ~Camera() = default;

    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // The next frame, with digital zoom applied; false at the end of a file or on failure.
    bool Grab(cv::Mat& frame);
    // Whether Grab() has a frame it has not handed over yet, or a failure to report, without
    // waiting. Sources that make frames on demand always have; a live camera once its next
    // picture came.
    virtual bool FrameWaiting() const { return true; }
    // A camera that runs at its own pace in a page that must not wait: its pictures are best
    // tracked beside the frame rather than in it.
    virtual bool PrefersTrackingThread() const { return false; }

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Horizontal field of view in degrees, narrowed by the current zoom.
    double FieldOfView() const;
    virtual double NativeFieldOfView() const = 0;

    double Zoom() const { return zoom_; }
    double MaxZoom() const { return maxZoom_; }
    void SetMaxZoom(double maxZoom);
    // Clamped to [1, MaxZoom()]; the centre of the frame is enlarged to the full size.
    void SetZoom(double zoom);

protected:
    virtual bool GrabRaw(cv::Mat& frame) = 0;

private:
    double zoom_ = 1.0;
    double maxZoom_ = 4.0;
};

} // namespace tracking
