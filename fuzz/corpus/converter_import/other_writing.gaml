<?xml version='1.0' standalone='yes'?>
<!-- written elsewhere -->
<?style x?>

<GAML version="1.20" name="reader fixture">
  <parameter group="Document" name="Owner">i<!-- x -->g<?y?> <![CDATA[nored: document level]]></parameter>
  <experiment name="first">
    <collectdate>2026-11-30T14:05:00</collectdate>
    <parameter group="Experiment" name="Operator">i<!-- x -->g<?y?> <![CDATA[nored: experiment level]]></parameter>
    <trace name="Sample &#xB5;1" technique="FTIR">
      <parameter group="Bench Info" name="Gain">2<!-- x -->.<?y?> <![CDATA[0]]></parameter>
      <parameter group="Bench Info" name="DetectorID">41</parameter>
      <parameter group="History" name="line1">Collected: a &lt; b</parameter>
      <parameter group="History" name="line2"> <!-- x --> <?y?> <![CDATA[indented]]></parameter>
      <parameter group="" name="EmptyGroup">i<!-- x -->n<?y?> <![CDATA[ no section]]></parameter>
      <parameter name="NoGroup">i<!-- x -->n<?y?> <![CDATA[ no section]]></parameter>
      <parameter group="Bench Info" name="Velocity">0<!-- x -->.<?y?> <![CDATA[6329]]></parameter>
      <!-- a comment and elements the reader does not use -->
      <link linkref="elsewhere"/>
      <Xdata units="WAVENUMBER" label="spectrum">
        <parameter group="Spectrum Header" name="NumScans">32</parameter>
        <values format="FLOAT64" byteorder="INTEL" numvalues="2">A<!-- x -->A<?y?> <![CDATA[AAAABAr0AAAAAAAAB5QA==]]></values>
        <Ydata units="ABSORBANCE">
          <values format="FLOAT32" byteorder="INTEL" numvalues="3">A<!-- x -->A<?y?> <![CDATA[AAPwAAoL+mm0Q7]]></values>
        </Ydata>
        <Ydata units="TRANSMITTANCE">
          <values format="FLOAT64" byteorder="MOTOROLA" numvalues="2">P<!-- x -->/<?y?> <![CDATA[gAAAAAAABABAAAAAAAAA==]]></values>
        </Ydata>
      </Xdata>
      <Xdata units="POINTS">
        <parameter group="Archived Sample Interferogram Header" name="Laser">1<!-- x -->5<?y?> <![CDATA[798.0]]></parameter>
        <values format="INT32" byteorder="MOTOROLA" numvalues="3">/<!-- x -->/<?y?> <![CDATA[///wAAAAAAARFw]]></values>
        <Ydata units="VOLTS">
          <peaktable/>
          <values format="INT64" byteorder="INTEL" numvalues="2">B<!-- x -->Q<?y?> <![CDATA[AAAAAAAAD////////f/w==]]></values>
        </Ydata>
      </Xdata>
    </trace>
  </experiment>
  <experiment name="second">
    <trace>
      <parameter name="NoGroup">i<!-- x -->n<?y?> <![CDATA[ no section]]></parameter>
      <Xdata>
        <Ydata units="ABSORBANCE">
          <values format="FLOAT32" byteorder="MOTOROLA" numvalues="1">
<!-- x --> <?y?> <![CDATA[           P4A
            AAA==
          ]]></values>
        </Ydata>
      </Xdata>
    </trace>
  </experiment>
</GAML>
