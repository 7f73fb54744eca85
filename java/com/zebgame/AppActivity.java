// Desktop stand-in for the game's activity: launching it makes it the engine host's current activity.
package com.zebgame;

import android.app.Activity;
import org.mouldrush.engine.EngineHost;

public class AppActivity extends Activity {
    /** Creates the activity and publishes it, as the phone does when the game starts. */
    public static void launch() {
        EngineHost.currentActivity = new AppActivity();
    }

    /** Forgets the current activity (a test of the facade without one). */
    public static void finishAll() {
        EngineHost.currentActivity = null;
    }
}
