// Test partner of the native bridge: every argument and result kind, failures, and replies from threads.
package org.mouldrush.probe;

import org.mouldrush.engine.EngineHost;

public final class NativeProbe {
    private static final StringBuilder log = new StringBuilder();

    private NativeProbe() {
    }

    private static synchronized void rec(String line) {
        log.append(line).append('\n');
    }

    /** Everything recorded since the last call, one line per call. */
    public static synchronized String takeLog() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    public static void noArgs() {
        rec("noArgs()");
    }

    public static void allKinds(boolean z, int i, long j, float f, String s) {
        rec("allKinds(" + z + "," + i + "," + j + "," + f + "," + (s == null ? "null" : s) + ")");
    }

    public static boolean negate(boolean z) {
        return !z;
    }

    public static int addInts(int a, int b) {
        return a + b;
    }

    public static long twice(long v) {
        return v * 2;
    }

    public static float half(float v) {
        return v / 2;
    }

    public static String echo(String s) {
        return s;
    }

    public static String nothing() {
        return null;
    }

    public static int codePoints(String s) {
        return s == null ? -1 : s.codePointCount(0, s.length());
    }

    public static int utf16Length(String s) {
        return s == null ? -1 : s.length();
    }

    public static void fail(String why) {
        throw new IllegalStateException(why);
    }

    public static String describe(Object o) {
        return o == null ? "null" : o.getClass().getName();
    }

    /** Replies through the engine host, from this thread or from a new one (joined before returning). */
    public static void reply(String objectName, String method, String arg, boolean fromOtherThread)
            throws InterruptedException {
        if (!fromOtherThread) {
            EngineHost.sendMessage(objectName, method, arg);
            return;
        }
        Thread t = new Thread(() -> EngineHost.sendMessage(objectName, method, arg));
        t.start();
        t.join();
    }
}
