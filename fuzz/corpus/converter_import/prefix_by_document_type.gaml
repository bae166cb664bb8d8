<!DOCTYPE g:GAML [<!ATTLIST g:GAML xmlns:g CDATA #FIXED "urn:example:gaml">]>
<g:GAML version="1.20" name="reader fixture">
  <g:parameter group="Document" name="Owner">ignored: document level</g:parameter>
  <g:experiment name="first">
    <g:collectdate>2026-11-30T14:05:00</g:collectdate>
    <g:parameter group="Experiment" name="Operator">ignored: experiment level</g:parameter>
    <g:trace name="Sample &#xB5;1" technique="FTIR">
      <g:parameter group="Bench Info" name="Gain">2.0</g:parameter>
      <g:parameter group="Bench Info" name="DetectorID">41</g:parameter>
      <g:parameter group="History" name="line1">Collected: a &lt; b</g:parameter>
      <g:parameter group="History" name="line2">  indented</g:parameter>
      <g:parameter group="" name="EmptyGroup">in no section</g:parameter>
      <g:parameter name="NoGroup">in no section</g:parameter>
      <g:parameter group="Bench Info" name="Velocity">0.6329</g:parameter>
      <!-- a comment and elements the reader does not use -->
      <g:link linkref="elsewhere"/>
      <g:Xdata units="WAVENUMBER" label="spectrum">
        <g:parameter group="Spectrum Header" name="NumScans">32</g:parameter>
        <g:values format="FLOAT64" byteorder="INTEL" numvalues="2">AAAAAABAr0AAAAAAAAB5QA==</g:values>
        <g:Ydata units="ABSORBANCE">
          <g:values format="FLOAT32" byteorder="INTEL" numvalues="3">AAAAPwAAoL+mm0Q7</g:values>
        </g:Ydata>
        <g:Ydata units="TRANSMITTANCE">
          <g:values format="FLOAT64" byteorder="MOTOROLA" numvalues="2">P/gAAAAAAABABAAAAAAAAA==</g:values>
        </g:Ydata>
      </g:Xdata>
      <g:Xdata units="POINTS">
        <g:parameter group="Archived Sample Interferogram Header" name="Laser">15798.0</g:parameter>
        <g:values format="INT32" byteorder="MOTOROLA" numvalues="3">/////wAAAAAAARFw</g:values>
        <g:Ydata units="VOLTS">
          <g:peaktable/>
          <g:values format="INT64" byteorder="INTEL" numvalues="2">BQAAAAAAAAD////////f/w==</g:values>
        </g:Ydata>
      </g:Xdata>
    </g:trace>
  </g:experiment>
  <g:experiment name="second">
    <g:trace>
      <g:parameter name="NoGroup">in no section</g:parameter>
      <g:Xdata>
        <g:Ydata units="ABSORBANCE">
          <g:values format="FLOAT32" byteorder="MOTOROLA" numvalues="1">
            P4A
            AAA==
          </g:values>
        </g:Ydata>
      </g:Xdata>
    </g:trace>
  </g:experiment>
</g:GAML>
