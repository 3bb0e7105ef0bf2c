// Checks many EPUB files in one Java process: epubcheck's own command line takes one file per
// run, and starting a JVM per book would dominate a corpus test. Built by make_epub_batch.sh.
import com.adobe.epubcheck.api.EpubCheck;
import com.adobe.epubcheck.util.DefaultReportImpl;
import java.io.File;

public class EpubBatch {
  public static void main(String[] args) {
    for (String path : args) {
      DefaultReportImpl report = new DefaultReportImpl(path);
      new EpubCheck(new File(path), report).validate();
      boolean ok = report.getErrorCount() == 0 && report.getFatalErrorCount() == 0;
      System.err.flush();
      System.out.println("@@ " + (ok ? "PASS " : "FAIL ") + path);
      System.out.flush();
    }
  }
}
