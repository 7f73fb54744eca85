// Desktop stand-in for the phone's activity base class, so bridge signatures match the phone's exactly.
package android.app;

public class Activity {
}
