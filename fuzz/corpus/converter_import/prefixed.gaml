<?xml version='1.0' encoding='utf-8'?>
<ns0:GAML xmlns:ns0="urn:example:gaml" version="1.20" name="reader fixture">
  <ns0:parameter group="Document" name="Owner">ignored: document level</ns0:parameter>
  <ns0:experiment name="first">
    <ns0:collectdate>2026-11-30T14:05:00</ns0:collectdate>
    <ns0:parameter group="Experiment" name="Operator">ignored: experiment level</ns0:parameter>
    <ns0:trace name="Sample µ1" technique="FTIR">
      <ns0:parameter group="Bench Info" name="Gain">2.0</ns0:parameter>
      <ns0:parameter group="Bench Info" name="DetectorID">41</ns0:parameter>
      <ns0:parameter group="History" name="line1">Collected: a &lt; b</ns0:parameter>
      <ns0:parameter group="History" name="line2">  indented</ns0:parameter>
      <ns0:parameter group="" name="EmptyGroup">in no section</ns0:parameter>
      <ns0:parameter name="NoGroup">in no section</ns0:parameter>
      <ns0:parameter group="Bench Info" name="Velocity">0.6329</ns0:parameter>
      
      <ns0:link linkref="elsewhere" />
      <ns0:Xdata units="WAVENUMBER" label="spectrum">
        <ns0:parameter group="Spectrum Header" name="NumScans">32</ns0:parameter>
        <ns0:values format="FLOAT64" byteorder="INTEL" numvalues="2">AAAAAABAr0AAAAAAAAB5QA==</ns0:values>
        <ns0:Ydata units="ABSORBANCE">
          <ns0:values format="FLOAT32" byteorder="INTEL" numvalues="3">AAAAPwAAoL+mm0Q7</ns0:values>
        </ns0:Ydata>
        <ns0:Ydata units="TRANSMITTANCE">
          <ns0:values format="FLOAT64" byteorder="MOTOROLA" numvalues="2">P/gAAAAAAABABAAAAAAAAA==</ns0:values>
        </ns0:Ydata>
      </ns0:Xdata>
      <ns0:Xdata units="POINTS">
        <ns0:parameter group="Archived Sample Interferogram Header" name="Laser">15798.0</ns0:parameter>
        <ns0:values format="INT32" byteorder="MOTOROLA" numvalues="3">/////wAAAAAAARFw</ns0:values>
        <ns0:Ydata units="VOLTS">
          <ns0:peaktable />
          <ns0:values format="INT64" byteorder="INTEL" numvalues="2">BQAAAAAAAAD////////f/w==</ns0:values>
        </ns0:Ydata>
      </ns0:Xdata>
    </ns0:trace>
  </ns0:experiment>
  <ns0:experiment name="second">
    <ns0:trace>
      <ns0:parameter name="NoGroup">in no section</ns0:parameter>
      <ns0:Xdata>
        <ns0:Ydata units="ABSORBANCE">
          <ns0:values format="FLOAT32" byteorder="MOTOROLA" numvalues="1">
            P4A
            AAA==
          </ns0:values>
        </ns0:Ydata>
      </ns0:Xdata>
    </ns0:trace>
  </ns0:experiment>
</ns0:GAML>