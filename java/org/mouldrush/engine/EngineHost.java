// The engine's Java host: holds the current activity and carries messages from Java to named game objects.
package org.mouldrush.engine;

import android.app.Activity;

public final class EngineHost {
    /** The activity the game runs in; set by whoever starts the game. */
    public static Activity currentActivity;

    private EngineHost() {
    }

    /**
     * Queues a message for the game object named objectName; it is delivered on the game's main thread.
     * Safe from any thread. Bound by the native bridge (JniBridge.RegisterMessageChannel).
     */
    public static native void sendMessage(String objectName, String method, String arg);
}
