#pragma once

// Sends the app behind other apps without ending it; screens and history stay as they are and
// the app resumes where it was. On the desktop the window is minimised; headless, the app is
// marked as in the background until resumed.
class AndroidUtils {
public:
    AndroidUtils() = delete;
    static void MoveTaskBack();
};
